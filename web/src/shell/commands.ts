// The page commands the pages call, with their arguments. No other command name leaves the page.

export type AvatarVisualState = "ready" | "thinking" | "listening" | "attention" | "error";

export interface MediaAttachmentArgument {
  name: string;
  mimeType: string;
  bytes: number[];
}

type NoArguments = Record<string, never>;

export interface PageCommandArguments {
  open_main_from_avatar: NoArguments;
  set_avatar_visual_state: { state: AvatarVisualState };
  notify_avatar_notice: NoArguments;
  secure_vault_status: NoArguments;
  quorvane_connection_status: NoArguments;
  pairing_transport_status: NoArguments;
  begin_quorvane_login: NoArguments;
  complete_quorvane_browser_approval: NoArguments;
  refresh_quorvane_connection: NoArguments;
  forget_quorvane_connection: NoArguments;
  send_quorvane_message: {
    content: string;
    continuityHandoffId: number | null;
    startNewTask: boolean;
  };
  send_quorvane_message_with_media: { content: string; attachments: MediaAttachmentArgument[] };
  read_quorvane_history: NoArguments;
  read_quorvane_continuity: NoArguments;
  read_unified_history: NoArguments;
  archive_quorvane_continuity: { handoffId: number };
  poll_quorvane_proactive_events: NoArguments;
  apply_quorvane_proactive_action: { eventId: string; actionId: string; action: string };
}

export type PageCommand = keyof PageCommandArguments;

// Every command of the interface above, exactly once: the compiler checks the keys.
const PAGE_COMMAND_NAMES: Record<PageCommand, true> = {
  open_main_from_avatar: true,
  set_avatar_visual_state: true,
  notify_avatar_notice: true,
  secure_vault_status: true,
  quorvane_connection_status: true,
  pairing_transport_status: true,
  begin_quorvane_login: true,
  complete_quorvane_browser_approval: true,
  refresh_quorvane_connection: true,
  forget_quorvane_connection: true,
  send_quorvane_message: true,
  send_quorvane_message_with_media: true,
  read_quorvane_history: true,
  read_quorvane_continuity: true,
  read_unified_history: true,
  archive_quorvane_continuity: true,
  poll_quorvane_proactive_events: true,
  apply_quorvane_proactive_action: true,
};

export function isPageCommand(name: string): name is PageCommand {
  return Object.prototype.hasOwnProperty.call(PAGE_COMMAND_NAMES, name);
}

export type AvatarEvent = "vorn-avatar-visual-state" | "vorn-avatar-notice";
// To either window, true or false, when other windows come to cover it whole or no longer do.
export type WindowEvent = "vorn-window-covered";
