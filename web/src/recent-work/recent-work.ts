// The recent work as the view reads it, and the rule that guards every use of a task's id.

import { asRecord } from "../main/status";

export interface RecentWorkEntry {
  title: string;
  originChannel: string;
  approvalState: string;
  updatedAt: string;
  // Only the authorization connection's timeline carries one.
  handoffId?: number;
}

export const TEXT_REFRESHED = "Metadados pessoais atualizados. Nenhuma tarefa foi retomada.";
export const TEXT_NOTHING_ELIGIBLE = "Nenhum handoff pessoal elegível está disponível agora.";
export const TEXT_REFRESH_FAILED = "Não foi possível atualizar agora. Nenhum conteúdo local ou remoto foi alterado.";
export const TEXT_CANNOT_RESUME =
  "Esta tarefa não pode ser retomada por esta conexão. Atualize a lista ou conecte sua conta Tavra Bot.";
export const TEXT_SELECTED = "Trabalho selecionado para uma única próxima mensagem. Nenhuma ação externa foi autorizada.";
export const TEXT_BACK_TO_AUTOMATIC = "A próxima mensagem voltará ao contexto automático seguro.";
export const TEXT_CONNECT_FOR_NEW_TASK = "Conecte sua conta Tavra Bot para iniciar um novo trabalho.";
export const TEXT_NEW_TASK = "O próximo envio iniciará um trabalho novo, sem retomar contexto anterior.";
export const TEXT_CANNOT_ARCHIVE = "Esta tarefa não pode ser arquivada por esta conexão.";
export const TEXT_NOT_ARCHIVED =
  "A tarefa já não está ativa ou não pode ser arquivada. Nenhuma outra tarefa foi alterada.";
export const TEXT_ARCHIVED = "Tarefa pessoal arquivada. Nenhuma mensagem, aprovação ou integração foi executada.";
export const TEXT_ARCHIVE_FAILED = "Não foi possível arquivar esta tarefa agora. Nenhuma mudança foi confirmada.";

// The service writes task ids as 64-bit integers; past 2^53 a JavaScript number holds a neighbouring
// value instead, and resuming or archiving with it would reach another task. Only an id the page
// holds exactly is ever sent.
export function usableHandoffId(entry: RecentWorkEntry): number | null {
  const id = entry.handoffId;
  return id !== undefined && Number.isSafeInteger(id) && id > 0 ? id : null;
}

function readEntry(value: unknown, withHandoff: boolean): RecentWorkEntry | null {
  const entry = asRecord(value);
  if (entry === null) {
    return null;
  }
  const { title, originChannel, approvalState, updatedAt, handoffId } = entry;
  if (
    typeof title !== "string" ||
    typeof originChannel !== "string" ||
    typeof approvalState !== "string" ||
    typeof updatedAt !== "string" ||
    (withHandoff && typeof handoffId !== "number")
  ) {
    return null;
  }
  const read: RecentWorkEntry = { title, originChannel, approvalState, updatedAt };
  return withHandoff ? { ...read, handoffId: handoffId as number } : read;
}

function readEntries(list: unknown, withHandoff: boolean): RecentWorkEntry[] | null {
  if (!Array.isArray(list)) {
    return null;
  }
  const entries = list.map((value) => readEntry(value, withHandoff));
  return entries.some((entry) => entry === null) ? null : (entries as RecentWorkEntry[]);
}

// `read_quorvane_continuity` answers the list itself; null for any other shape (read like a failure).
export function readContinuityEntries(answer: unknown): RecentWorkEntry[] | null {
  return readEntries(answer, true);
}

// `read_unified_history` answers the timeline; its entries are under `continuity`.
export function readUnifiedEntries(answer: unknown): RecentWorkEntry[] | null {
  const continuity = asRecord(asRecord(answer)?.continuity);
  return continuity === null ? null : readEntries(continuity.entries, false);
}

export function isArchived(answer: unknown): boolean {
  return asRecord(answer)?.status === "archived";
}
