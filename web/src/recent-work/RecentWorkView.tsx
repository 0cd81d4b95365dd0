import { Earth, History, Monitor, Smartphone, type LucideIcon } from "lucide-react";
import { Icon } from "../icon";
import { formatEntryTime } from "../main/dates";
import { ViewHeader } from "../main/ViewHeader";
import type { RecentWorkEntry } from "./recent-work";

interface Channel {
  originChannel: string;
  label: string;
  icon: LucideIcon;
}

// The channels the view knows, in the order it shows them.
const KNOWN_CHANNELS: readonly Channel[] = [
  { originChannel: "whatsapp", label: "WhatsApp", icon: Smartphone },
  { originChannel: "web", label: "Chat Web", icon: Earth },
  { originChannel: "vorn", label: "Tavra Bot", icon: Monitor },
];
const OTHER_CHANNEL: Channel = { originChannel: "", label: "Canal pessoal", icon: History };

const BANNER_TEXT =
  "Na conversa comum, o Tavra Bot continua automaticamente uma única tarefa pessoal recente. Use esta área só para mudar de trabalho, iniciar algo novo ou encerrar uma tarefa. Nunca há transcrições de grupos, contatos externos ou Telegram sem vínculo seguro.";
const NOTE_TEXT =
  "A seleção usa somente uma referência segura. O Tavra Bot confirma sua conta e o estado da tarefa antes de continuar; aprovações nunca são transferidas.";

function channelOf(originChannel: string): Channel {
  return KNOWN_CHANNELS.find((channel) => channel.originChannel === originChannel) ?? OTHER_CHANNEL;
}

interface RecentWorkViewProps {
  entries: readonly RecentWorkEntry[];
  loading: boolean;
  feedback: string;
  canReadContinuity: boolean;
  selectedHandoffId: number | null;
  archiveBusy: boolean;
  onBack(): void;
  onRefresh(): void;
  onStartNew(): void;
  onSelect(entry: RecentWorkEntry): void;
  onArchive(entry: RecentWorkEntry): void;
  onClearSelection(): void;
}

function EntryCard({
  entry,
  selected,
  archiveBusy,
  onSelect,
  onArchive,
}: {
  entry: RecentWorkEntry;
  selected: boolean;
  archiveBusy: boolean;
  onSelect(): void;
  onArchive(): void;
}) {
  const channel = channelOf(entry.originChannel);
  return (
    <article className="vorn-unified-history__entry">
      <span className="vorn-unified-history__entry-icon">
        <Icon icon={channel.icon} size={15} />
      </span>
      <div className="vorn-unified-history__entry-body">
        {/* Cut with an ellipsis on its one line: the tooltip keeps the whole title. */}
        <strong title={entry.title}>{entry.title}</strong>
        <span>{`${channel.label} · Atualizado ${formatEntryTime(entry.updatedAt)}`}</span>
      </div>
      {entry.handoffId !== undefined && (
        <div className="vorn-unified-history__entry-actions">
          <button type="button" className={selected ? "is-selected" : undefined} disabled={archiveBusy} onClick={onSelect}>
            {selected ? "Trabalho selecionado" : "Usar este trabalho agora"}
          </button>
          <button type="button" disabled={archiveBusy} onClick={onArchive}>
            Arquivar
          </button>
        </div>
      )}
      <span className={`vorn-unified-history__approval vorn-unified-history__approval--${entry.approvalState}`}>
        {entry.approvalState === "pending" ? "Aprovação pendente" : "Sem ação pendente"}
      </span>
    </article>
  );
}

// The account's recent personal tasks: read on request, chosen for the next message, archived.
export function RecentWorkView(props: RecentWorkViewProps) {
  const { entries, loading, feedback, canReadContinuity, selectedHandoffId, archiveBusy } = props;
  const actionsDisabled = !canReadContinuity || loading;
  return (
    <section className="vorn-unified-history" aria-label="Trabalho recente">
      <ViewHeader title="Trabalho recente" line="Opções avançadas para mudar ou encerrar o contexto" onBack={props.onBack} />
      <div className="vorn-unified-history__banner" aria-live="polite">
        <span className="vorn-unified-history__banner-icon">
          <Icon icon={History} size={18} />
        </span>
        <div>
          <strong>Continuidade automática e segura</strong>
          <p>{BANNER_TEXT}</p>
        </div>
      </div>
      <div className="vorn-unified-history__sources" aria-label="Canais previstos">
        {KNOWN_CHANNELS.map((channel) => (
          <span key={channel.label}>
            <Icon icon={channel.icon} size={14} />
            {channel.label}
          </span>
        ))}
      </div>
      <div className="vorn-unified-history__actions">
        <button type="button" disabled={actionsDisabled} onClick={props.onRefresh}>
          <Icon icon={History} size={15} />
          {loading ? "Consultando…" : "Atualizar trabalho recente"}
        </button>
        <button type="button" disabled={actionsDisabled} onClick={props.onStartNew}>
          Iniciar novo trabalho
        </button>
        {!canReadContinuity && <p>Conecte este Tavra Bot pela sua conta antes de consultar.</p>}
      </div>
      {feedback !== "" && (
        <p className="vorn-unified-history__feedback" role="status">
          {feedback}
        </p>
      )}
      {entries.length > 0 ? (
        <div className="vorn-unified-history__timeline">
          {entries.map((entry, index) => (
            // Entries have no id of their own that is sure to be unique: their place in the list is.
            <EntryCard
              key={index}
              entry={entry}
              selected={entry.handoffId !== undefined && entry.handoffId === selectedHandoffId}
              archiveBusy={archiveBusy}
              onSelect={() => props.onSelect(entry)}
              onArchive={() => props.onArchive(entry)}
            />
          ))}
        </div>
      ) : (
        <div className="vorn-history__empty vorn-unified-history__empty">
          <Icon icon={History} size={24} />
          <strong>Nenhum trabalho recente</strong>
          <p>
            {loading ? "Consultando somente metadados pessoais permitidos…" : "O histórico local desta janela continua separado e temporário."}
          </p>
        </div>
      )}
      {selectedHandoffId !== null && (
        <div className="vorn-unified-history__selection" role="status">
          <strong>Um trabalho foi selecionado.</strong>
          <p>Ele vale somente para a próxima mensagem e não autoriza ações externas.</p>
          <button type="button" disabled={archiveBusy} onClick={props.onClearSelection}>
            Voltar ao automático
          </button>
        </div>
      )}
      <p className="vorn-history__note">{NOTE_TEXT}</p>
    </section>
  );
}
