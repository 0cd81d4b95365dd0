import { useEffect, type RefObject } from "react";
import type { ConversationDispatch } from "../conversation/store";
import type { ConnectionStatus } from "../main/status";
import { invokeCommand } from "../shell/shell";
import { readRemoteHistory, toHistoryEntry } from "./remote-history";

export const SCOPE_HISTORY_READ = "desktop:history:read";

function grantsHistory(status: ConnectionStatus | null): boolean {
  return status?.connection === "connected" && status.scopes.includes(SCOPE_HISTORY_READ);
}

// The account's last messages replace the local conversation. Every new status value counts as a
// change (each read of the status brings a new one: a login, a refresh, a connection made again), and
// only the read started for the latest value may land: an answer for a status that has since changed
// is dropped. The status read again after a failed command keeps the value it finds unchanged, so
// that a failure alone never brings the history back over the conversation.
export function useRemoteHistory(
  connectionStatus: ConnectionStatus | null,
  alive: RefObject<boolean>,
  dispatch: ConversationDispatch,
) {
  useEffect(() => {
    if (!grantsHistory(connectionStatus)) {
      return;
    }
    let current = true;
    invokeCommand("read_quorvane_history", {}).then(
      (answer) => {
        const remote = readRemoteHistory(answer);
        // A failed or empty read leaves the conversation as it is.
        if (!current || !alive.current || remote === null || remote.length === 0) {
          return;
        }
        const readAt = Date.now();
        dispatch({ type: "historyMerged", entries: remote.map((message) => toHistoryEntry(message, readAt)) });
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [connectionStatus, alive, dispatch]);
}
