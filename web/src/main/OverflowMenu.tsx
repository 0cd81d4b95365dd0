import { BellPlus, EllipsisVertical, History, Settings2 } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { Icon } from "../icon";

interface OverflowMenuProps {
  messageCount: number;
  avatarNoticeReaction: boolean;
  onNewSubject(): void;
  onOpenHistory(): void;
  onOpenRecentWork(): void;
  onToggleNoticeReaction(): void;
  onOpenSettings(): void;
}

const MENU_CONTAINER = ".vorn-overflow-menu";
// The panel hangs from the toggle's right edge, and in a narrow window a panel that wide would start
// left of the window: it is moved right, to this far from the window's left edge, past the shell's
// resize border.
const WINDOW_INSET = 8;

export function OverflowMenu(props: OverflowMenuProps) {
  const [open, setOpen] = useState(false);
  const panelRef = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const panel = panelRef.current;
    if (!open || panel === null) {
      return;
    }
    const keepInsideWindow = () => {
      panel.style.removeProperty("right");
      const { left } = panel.getBoundingClientRect();
      if (left < WINDOW_INSET) {
        panel.style.right = `${left - WINDOW_INSET}px`;
      }
    };
    keepInsideWindow();
    window.addEventListener("resize", keepInsideWindow);
    return () => window.removeEventListener("resize", keepInsideWindow);
  }, [open]);

  useEffect(() => {
    if (!open) {
      return;
    }
    const closeOnEscape = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        setOpen(false);
      }
    };
    // A press on the toggle or in the panel is the menu's own; the toggle closes it by its click.
    const closeOnOutsidePress = (event: PointerEvent) => {
      if (!(event.target instanceof Element) || event.target.closest(MENU_CONTAINER) === null) {
        setOpen(false);
      }
    };
    document.addEventListener("keydown", closeOnEscape);
    document.addEventListener("pointerdown", closeOnOutsidePress);
    return () => {
      document.removeEventListener("keydown", closeOnEscape);
      document.removeEventListener("pointerdown", closeOnOutsidePress);
    };
  }, [open]);

  const choose = (action: () => void) => () => {
    setOpen(false);
    action();
  };

  return (
    <div className="vorn-overflow-menu">
      <button
        type="button"
        className={open ? "vorn-titlebar__button is-active" : "vorn-titlebar__button"}
        aria-label="Abrir mais opções"
        aria-expanded={open}
        aria-haspopup="menu"
        title="Mais opções"
        onClick={() => setOpen((wasOpen) => !wasOpen)}
      >
        <Icon icon={EllipsisVertical} size={19} />
      </button>
      {open && (
        <div ref={panelRef} className="vorn-overflow-menu__panel" role="menu" aria-label="Mais opções do Tavra Bot">
          <button type="button" role="menuitem" className="vorn-overflow-menu__item" onClick={choose(props.onNewSubject)}>
            <span className="vorn-overflow-menu__glyph" aria-hidden="true">
              ✎
            </span>
            {" Novo assunto"}
          </button>
          <button type="button" role="menuitem" className="vorn-overflow-menu__item" onClick={choose(props.onOpenHistory)}>
            <Icon icon={History} size={16} />
            {" Histórico local "}
            <span className="vorn-overflow-menu__value">{props.messageCount}</span>
          </button>
          <button type="button" role="menuitem" className="vorn-overflow-menu__item" onClick={choose(props.onOpenRecentWork)}>
            <Icon icon={History} size={16} />
            {" Trabalhos recentes"}
          </button>
          <button
            type="button"
            role="menuitemcheckbox"
            aria-checked={props.avatarNoticeReaction}
            className="vorn-overflow-menu__item"
            onClick={choose(props.onToggleNoticeReaction)}
          >
            <Icon icon={BellPlus} size={16} />
            {" Reação do avatar a avisos "}
            <span className="vorn-overflow-menu__value">{props.avatarNoticeReaction ? "Ativada" : "Desativada"}</span>
          </button>
          <div className="vorn-overflow-menu__separator" role="separator" />
          <button type="button" role="menuitem" className="vorn-overflow-menu__item" onClick={choose(props.onOpenSettings)}>
            <Icon icon={Settings2} size={16} />
            {" Conta e atualizações"}
          </button>
        </div>
      )}
    </div>
  );
}
