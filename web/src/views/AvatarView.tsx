import characterUrl from "../assets/vorn-character.png";

// Stand-in until the floating avatar is built: the character in its frame.
export function AvatarView() {
  return (
    <main className="vorn-avatar-float" aria-label="Acesso flutuante local do Tavra Bot">
      <img className="vorn-avatar-float__character" src={characterUrl} alt="" draggable={false} />
    </main>
  );
}
