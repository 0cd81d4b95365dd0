import { ViewHeader } from "./ViewHeader";

function messageCountLine(count: number): string {
  return `${count} ${count === 1 ? "mensagem" : "mensagens"} nesta janela`;
}

interface SideViewProps {
  onBack(): void;
}

// The frame of the local history; its list and clearing come with the conversation's history.
export function LocalHistoryView({ onBack, messageCount }: SideViewProps & { messageCount: number }) {
  return (
    <section className="vorn-history" aria-label="Histórico local de mensagens">
      <ViewHeader title="Histórico local" line={messageCountLine(messageCount)} onBack={onBack} />
    </section>
  );
}

// The frame of the recent work; its timeline and choices come with the recent-work reads.
export function RecentWorkView({ onBack }: SideViewProps) {
  return (
    <section className="vorn-unified-history" aria-label="Trabalho recente">
      <ViewHeader title="Trabalho recente" line="Opções avançadas para mudar ou encerrar o contexto" onBack={onBack} />
    </section>
  );
}
