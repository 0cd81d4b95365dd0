import { ShieldCheck } from "lucide-react";

// Stand-in until the conversation view is built.
export function MainView() {
  return (
    <main className="vorn-shell" aria-label="Tavra Bot Desktop">
      <header className="vorn-shell__title">
        <ShieldCheck size={17} aria-hidden="true" />
        <span>Tavra Bot Desktop</span>
      </header>
    </main>
  );
}
