import { Avatar } from "../avatar/Avatar";
import type { AvatarVisualState, ChatState } from "../avatar/visual-state";

interface LauncherProps {
  avatarVisualState: AvatarVisualState;
  chatState: ChatState;
  onExpand(): void;
}

// The collapsed main view: only the character and its name, until a click brings the full view back.
export function Launcher({ avatarVisualState, chatState, onExpand }: LauncherProps) {
  return (
    <main className="vorn-shell vorn-shell--collapsed" aria-label="Tavra Bot Desktop">
      <button type="button" className="vorn-launcher" title="Abrir Tavra Bot Desktop" onClick={onExpand}>
        <Avatar state={avatarVisualState} />
        <span className={`vorn-launcher__indicator vorn-launcher__indicator--${chatState}`} aria-hidden="true" />
        <span className="vorn-launcher__name">Tavra Bot</span>
      </button>
    </main>
  );
}
