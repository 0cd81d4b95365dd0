import type { AvatarVisualState } from "../shell/commands";

export type { AvatarVisualState };

// The chat's own part of the visual state: the main view never produces "listening".
export type ChatState = "ready" | "thinking";

export const AVATAR_VISUAL_STATES: readonly AvatarVisualState[] = ["ready", "thinking", "listening", "attention", "error"];

// Failed notice polls in a row from which the avatar shows that the account cannot be reached.
export const NOTICE_FAILURE_THRESHOLD = 2;

// Exact membership: the shell refuses any other text, and the avatar ignores any other payload.
export function isAvatarVisualState(value: unknown): value is AvatarVisualState {
  return typeof value === "string" && (AVATAR_VISUAL_STATES as readonly string[]).includes(value);
}

export function hasNoticeConnectionError(canReadNotices: boolean, noticeFailureCount: number): boolean {
  return canReadNotices && noticeFailureCount >= NOTICE_FAILURE_THRESHOLD;
}

// A reply being awaited outranks everything; an unreachable account outranks an unseen notice.
export function deriveAvatarVisualState(
  chatState: ChatState,
  connectionError: boolean,
  hasUnseenNotice: boolean,
): AvatarVisualState {
  if (chatState !== "ready") {
    return chatState;
  }
  if (connectionError) {
    return "error";
  }
  return hasUnseenNotice ? "attention" : "ready";
}
