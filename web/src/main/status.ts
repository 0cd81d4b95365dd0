// The three account status snapshots the main view reads at start, and what stands in for each when
// its read fails. An answer of the wrong shape counts as a failed read.

export interface VaultStatus {
  status: string;
  pairing: string;
}

export interface ConnectionStatus {
  connection: string;
  browser: string;
  scopes: string[];
}

export interface PairingStatus {
  transport: string;
  pairing: string;
  confirmationCode: string | null;
  expiresAt: string | null;
  browser: string;
  scopes: string[];
}

export const VAULT_STATUS_FALLBACK: VaultStatus = { status: "unavailable", pairing: "notConnected" };
export const CONNECTION_STATUS_FALLBACK: ConnectionStatus = {
  connection: "notConnected",
  browser: "notOpened",
  scopes: [],
};

// What the page shows when the connection cannot be completed, whatever the back end still holds.
export const CONNECTION_STATUS_FAILED: ConnectionStatus = { connection: "failed", browser: "notOpened", scopes: [] };

// An object's fields, or null for anything else (arrays included).
export function asRecord(value: unknown): Record<string, unknown> | null {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

function isTextList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((item) => typeof item === "string");
}

function isOptionalText(value: unknown): value is string | null {
  return value === null || typeof value === "string";
}

export function readVaultStatus(value: unknown): VaultStatus | null {
  const record = asRecord(value);
  if (!record || typeof record.status !== "string" || typeof record.pairing !== "string") {
    return null;
  }
  return { status: record.status, pairing: record.pairing };
}

export function readConnectionStatus(value: unknown): ConnectionStatus | null {
  const record = asRecord(value);
  if (
    !record ||
    typeof record.connection !== "string" ||
    typeof record.browser !== "string" ||
    !isTextList(record.scopes)
  ) {
    return null;
  }
  return { connection: record.connection, browser: record.browser, scopes: [...record.scopes] };
}

// Whether two connection statuses say the same: the page's view of the connection depends on nothing
// else.
export function sameConnectionStatus(a: ConnectionStatus | null, b: ConnectionStatus): boolean {
  return (
    a !== null &&
    a.connection === b.connection &&
    a.browser === b.browser &&
    a.scopes.length === b.scopes.length &&
    a.scopes.every((scope, index) => scope === b.scopes[index])
  );
}

export function readPairingStatus(value: unknown): PairingStatus | null {
  const record = asRecord(value);
  if (
    !record ||
    typeof record.transport !== "string" ||
    typeof record.pairing !== "string" ||
    !isOptionalText(record.confirmationCode) ||
    !isOptionalText(record.expiresAt) ||
    typeof record.browser !== "string" ||
    !isTextList(record.scopes)
  ) {
    return null;
  }
  return {
    transport: record.transport,
    pairing: record.pairing,
    confirmationCode: record.confirmationCode,
    expiresAt: record.expiresAt,
    browser: record.browser,
    scopes: [...record.scopes],
  };
}
