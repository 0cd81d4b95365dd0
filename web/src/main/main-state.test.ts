import { describe, expect, it } from "vitest";
import { deriveCapabilities, type Capabilities } from "./capabilities";
import { AVATAR_NOTICE_REACTION_KEY, readAvatarNoticeReaction, storeAvatarNoticeReaction } from "./notice-preference";
import {
  readConnectionStatus,
  readPairingStatus,
  readVaultStatus,
  sameConnectionStatus,
  type ConnectionStatus,
} from "./status";

const ALL_SCOPES = ["desktop:agent:full", "desktop:media:write", "desktop:continuity:read", "desktop:activity:read"];
const NONE: Capabilities = {
  fullAgent: false,
  canChat: false,
  canSendMedia: false,
  canReadContinuity: false,
  canReadNotices: false,
  isConnected: false,
  isFinalizing: false,
};

describe("capability flags", () => {
  const status = (connection: string, scopes: string[]): ConnectionStatus => ({ connection, browser: "opened", scopes });

  it.each<[string, boolean, ConnectionStatus | null, Partial<Capabilities>]>([
    ["unknown status outside the shell", false, null, {}],
    ["unknown status inside the shell", true, null, {}],
    ["start-up scope only", true, status("connected", ["desktop:bootstrap"]), { isConnected: true, isFinalizing: true }],
    [
      "full agent without media",
      true,
      status("connected", ["desktop:agent:full"]),
      { fullAgent: true, canChat: true, isConnected: true },
    ],
    [
      "every scope",
      true,
      status("connected", ALL_SCOPES),
      { fullAgent: true, canChat: true, canSendMedia: true, canReadContinuity: true, canReadNotices: true, isConnected: true },
    ],
    [
      "media and reads without the full agent",
      true,
      status("connected", ["desktop:media:write", "desktop:continuity:read", "desktop:activity:read"]),
      { canReadContinuity: true, canReadNotices: true, isConnected: true, isFinalizing: true },
    ],
    ["every scope while authorizing", true, status("authorizing", ALL_SCOPES), {}],
    ["every scope after a failure", true, status("failed", ALL_SCOPES), {}],
    ["a status word in other letters", true, status("Connected", ALL_SCOPES), {}],
    // A status outside the shell never occurs in the page; if it did, nothing may reach the back end.
    ["every scope outside the shell", false, status("connected", ALL_SCOPES), { isConnected: true }],
  ])("%s", (_name, insideShell, connectionStatus, expected) => {
    expect(deriveCapabilities(insideShell, connectionStatus)).toEqual({ ...NONE, ...expected });
  });
});

describe("status answers", () => {
  it("accepts answers of the snapshot shapes", () => {
    expect(readVaultStatus({ status: "ready", pairing: "notConnected" })).toEqual({ status: "ready", pairing: "notConnected" });
    expect(readConnectionStatus({ connection: "connected", browser: "opened", scopes: ["desktop:bootstrap"] })).toEqual({
      connection: "connected",
      browser: "opened",
      scopes: ["desktop:bootstrap"],
    });
    expect(
      readPairingStatus({
        transport: "persistentReady",
        pairing: "notConnected",
        confirmationCode: null,
        expiresAt: null,
        browser: "notOpened",
        scopes: [],
      }),
    ).toEqual({
      transport: "persistentReady",
      pairing: "notConnected",
      confirmationCode: null,
      expiresAt: null,
      browser: "notOpened",
      scopes: [],
    });
  });

  it.each([null, "connected", [], { connection: "connected", browser: "opened" }, { connection: "connected", browser: "opened", scopes: [1] }])(
    "refuses the connection answer %j",
    (answer) => {
      expect(readConnectionStatus(answer)).toBeNull();
    },
  );

  it.each([null, { status: "ready" }, { status: 1, pairing: "notConnected" }])("refuses the vault answer %j", (answer) => {
    expect(readVaultStatus(answer)).toBeNull();
  });

  it("refuses a pairing answer without its code field's type", () => {
    expect(
      readPairingStatus({ transport: "persistentReady", pairing: "paired", confirmationCode: 7, expiresAt: null, browser: "opened", scopes: [] }),
    ).toBeNull();
  });
});

describe("a status read again against the one shown", () => {
  const found: ConnectionStatus = { connection: "connected", browser: "opened", scopes: ["desktop:agent:full", "desktop:history:read"] };

  it.each<[string, ConnectionStatus | null, boolean]>([
    ["a copy of the same status", { ...found, scopes: [...found.scopes] }, true],
    ["nothing yet", null, false],
    ["another connection word", { ...found, connection: "failed" }, false],
    ["another browser word", { ...found, browser: "notOpened" }, false],
    ["one scope fewer", { ...found, scopes: ["desktop:agent:full"] }, false],
    ["one scope more", { ...found, scopes: [...found.scopes, "desktop:activity:read"] }, false],
    ["another scope in the same place", { ...found, scopes: ["desktop:agent:full", "desktop:bootstrap"] }, false],
  ])("shown %s", (_name, shown, same) => {
    expect(sameConnectionStatus(shown, found)).toBe(same);
  });
});

describe("avatar notice reaction preference", () => {
  const storageWith = (stored: string | null) => {
    const items = new Map<string, string>(stored === null ? [] : [[AVATAR_NOTICE_REACTION_KEY, stored]]);
    return {
      items,
      getItem: (key: string) => items.get(key) ?? null,
      setItem: (key: string, value: string) => void items.set(key, value),
    };
  };
  const broken = () => {
    throw new Error("storage switched off");
  };

  it.each([
    [null, true],
    ["on", true],
    ["off", false],
    ["Off", true],
    ["false", true],
  ])("stored %j reads as %s", (stored, expected) => {
    const storage = storageWith(stored);
    expect(readAvatarNoticeReaction(() => storage)).toBe(expected);
  });

  it("stores on and off and survives a storage that throws", () => {
    const storage = storageWith(null);
    storeAvatarNoticeReaction(false, () => storage);
    expect(storage.items.get(AVATAR_NOTICE_REACTION_KEY)).toBe("off");
    storeAvatarNoticeReaction(true, () => storage);
    expect(storage.items.get(AVATAR_NOTICE_REACTION_KEY)).toBe("on");
    expect(readAvatarNoticeReaction(broken)).toBe(true);
    expect(() => storeAvatarNoticeReaction(false, broken)).not.toThrow();
  });
});
