import { ChevronDown, ShieldCheck, X } from "lucide-react";
import type { ReactNode } from "react";
import { Avatar } from "../avatar/Avatar";
import type { AvatarVisualState, ChatState } from "../avatar/visual-state";
import { Icon } from "../icon";

// The window shell's drag-region script moves the window on a primary press inside an element with
// this marker (and toggles maximisation on a double press); buttons and the menu are exempt. WebKitGTK
// ignores the stylesheet's app-region.
export const DRAG_REGION_MARKER = { "data-vorn-drag-region": "" } as const;

interface TitleBarProps {
  avatarVisualState: AvatarVisualState;
  chatState: ChatState;
  isConnected: boolean;
  menu: ReactNode;
  onCollapse(): void;
}

export function TitleBar({ avatarVisualState, chatState, isConnected, menu, onCollapse }: TitleBarProps) {
  return (
    <header
      className="vorn-titlebar"
      title="Arraste a barra superior para reposicionar o Tavra Bot"
      {...DRAG_REGION_MARKER}
    >
      <div className="vorn-titlebar__identity" {...DRAG_REGION_MARKER}>
        <Avatar size={36} state={avatarVisualState} />
        <div className="vorn-titlebar__name-block">
          <strong className="vorn-titlebar__name">Tavra Bot Desktop</strong>
          <span className={`vorn-status vorn-status--${chatState}`}>
            <span className="vorn-status__dot" aria-hidden="true" />
            {chatState === "thinking" ? "Pensando" : "Pronto"}
          </span>
        </div>
      </div>
      <div className="vorn-titlebar__actions">
        <span
          className="vorn-local-pill"
          title={isConnected ? "Conta Tavra Bot conectada neste Mac" : "Conecte sua conta Tavra Bot para começar"}
        >
          <Icon icon={ShieldCheck} size={12} />{" "}
          {isConnected ? "Conectado" : "Entrar"}
        </span>
        {menu}
        <button
          type="button"
          className="vorn-titlebar__button"
          aria-label="Recolher Tavra Bot"
          title="Recolher"
          onClick={onCollapse}
        >
          <Icon icon={ChevronDown} size={18} />
        </button>
        <button
          type="button"
          className="vorn-titlebar__button"
          aria-label="Fechar Tavra Bot"
          title="Fechar"
          onClick={onCollapse}
        >
          <Icon icon={X} size={17} />
        </button>
      </div>
    </header>
  );
}
