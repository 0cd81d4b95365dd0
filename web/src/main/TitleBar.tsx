import { ChevronDown, ShieldCheck, X } from "lucide-react";
import { useEffect, useState, type MouseEvent, type ReactNode } from "react";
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

// A button that hides the window keeps the engine's hover: the window goes while the pointer is on
// it, and no leave arrives while it is hidden, so shown again it would look hovered wherever the
// pointer is. Its hover look waits for a move off it, or for a move after the window was hidden.
type HidingButton = "collapse" | "close";

function useHoverClearedByHiding() {
  const [stale, setStale] = useState<{ button: HidingButton; element: Element } | null>(null);

  useEffect(() => {
    if (stale === null) {
      return;
    }
    let hidden = false;
    const noteHidden = () => {
      if (document.visibilityState === "hidden") {
        hidden = true;
      }
    };
    const clearOnMove = (event: PointerEvent) => {
      const onButton = event.target instanceof Node && stale.element.contains(event.target);
      if (!onButton || (hidden && document.visibilityState === "visible")) {
        setStale(null);
      }
    };
    document.addEventListener("visibilitychange", noteHidden);
    document.addEventListener("pointermove", clearOnMove);
    return () => {
      document.removeEventListener("visibilitychange", noteHidden);
      document.removeEventListener("pointermove", clearOnMove);
    };
  }, [stale]);

  return {
    className: (button: HidingButton) =>
      stale?.button === button ? "vorn-titlebar__button is-hover-stale" : "vorn-titlebar__button",
    hidBy: (button: HidingButton, event: MouseEvent<HTMLButtonElement>) =>
      setStale({ button, element: event.currentTarget }),
  };
}

export function TitleBar({ avatarVisualState, chatState, isConnected, menu, onCollapse }: TitleBarProps) {
  const hover = useHoverClearedByHiding();
  const hideBy = (button: HidingButton) => (event: MouseEvent<HTMLButtonElement>) => {
    hover.hidBy(button, event);
    onCollapse();
  };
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
          className={hover.className("collapse")}
          aria-label="Recolher Tavra Bot"
          title="Recolher"
          onClick={hideBy("collapse")}
        >
          <Icon icon={ChevronDown} size={18} />
        </button>
        <button
          type="button"
          className={hover.className("close")}
          aria-label="Fechar Tavra Bot"
          title="Fechar"
          onClick={hideBy("close")}
        >
          <Icon icon={X} size={17} />
        </button>
      </div>
    </header>
  );
}
