// Whether new notices make the floating avatar react: the one value the page keeps across runs.
export const AVATAR_NOTICE_REACTION_KEY = "vorn.avatarNoticeReaction";

// Reaching `localStorage` itself may throw (storage switched off), so it is looked up inside the guard.
function pageStorage(): Storage {
  return globalThis.localStorage;
}

// Only an explicit "off" turns the reaction off; an unusable storage leaves it on.
export function readAvatarNoticeReaction(storage: () => Pick<Storage, "getItem"> = pageStorage): boolean {
  try {
    return storage().getItem(AVATAR_NOTICE_REACTION_KEY) !== "off";
  } catch {
    return true;
  }
}

export function storeAvatarNoticeReaction(
  enabled: boolean,
  storage: () => Pick<Storage, "setItem"> = pageStorage,
): void {
  try {
    storage().setItem(AVATAR_NOTICE_REACTION_KEY, enabled ? "on" : "off");
  } catch {
    // The preference then lasts only as long as the page.
  }
}
