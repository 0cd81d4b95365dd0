import { History } from "lucide-react";
import type { ReactNode } from "react";
import { Icon } from "../icon";

interface ChatViewProps {
  messageCount: number;
  onOpenHistory(): void;
  // Between the introduction and the history link, in this order: the notice status lines, the login
  // card, the update banner, the settings panel, the recent-work banners and the conversation.
  children?: ReactNode;
}

export function ChatView({ messageCount, onOpenHistory, children }: ChatViewProps) {
  return (
    <>
      <div className="vorn-intro">
        <h1 className="vorn-intro__title">Como posso ajudar?</h1>
        <p className="vorn-intro__subtitle">Use uma sugestão ou escreva o que você precisa.</p>
      </div>
      {children}
      <button type="button" className="vorn-history-link" onClick={onOpenHistory}>
        <Icon icon={History} size={15} />
        {" Ver histórico local "}
        <span className="vorn-history-link__badge">{messageCount}</span>
      </button>
    </>
  );
}
