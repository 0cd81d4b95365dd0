// Times as the service writes them (text) and as the page shows them, in Brazilian Portuguese.

// Milliseconds since the epoch, or null when the text is not a date.
export function readDate(text: string): number | null {
  const time = Date.parse(text);
  return Number.isNaN(time) ? null : time;
}

const shortTime = new Intl.DateTimeFormat("pt-BR", { hour: "2-digit", minute: "2-digit" });
const entryTime = new Intl.DateTimeFormat("pt-BR", {
  day: "2-digit",
  month: "short",
  hour: "2-digit",
  minute: "2-digit",
});

export function formatShortTime(time: number): string {
  return shortTime.format(time);
}

// The machine-readable form of a time the page holds; an impossible time gives the empty text.
export function isoTime(time: number): string {
  return Number.isFinite(time) ? new Date(time).toISOString() : "";
}

export function formatEntryTime(text: string): string {
  const time = readDate(text);
  return time === null ? "Atualização recente" : entryTime.format(time);
}
