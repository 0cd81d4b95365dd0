import { ArrowLeft } from "lucide-react";
import type { ReactNode } from "react";
import { Icon } from "../icon";

interface ViewHeaderProps {
  title: string;
  line: string;
  onBack(): void;
  trailing?: ReactNode;
}

// The header of the views beside the chat: back to the conversation, the title over one line.
export function ViewHeader({ title, line, onBack, trailing }: ViewHeaderProps) {
  return (
    <header className="vorn-history__header">
      <button type="button" className="vorn-history__header-button" aria-label="Voltar à conversa" onClick={onBack}>
        <Icon icon={ArrowLeft} size={17} />
      </button>
      <div className="vorn-history__heading">
        <h2 className="vorn-history__title">{title}</h2>
        <p className="vorn-history__line">{line}</p>
      </div>
      {trailing}
    </header>
  );
}
