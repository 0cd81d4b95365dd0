import { useEffect, useState, type RefObject } from "react";
import { CONNECTION_STATUS_FAILED, readConnectionStatus, type ConnectionStatus, type VaultStatus } from "../main/status";
import { invokeCommand } from "../shell/shell";

const APPROVAL_POLL_INTERVAL_MS = 8000;

export const TEXT_VAULT_NOT_READY =
  "O sistema do Mac ainda não está pronto para conectar sua conta Tavra Bot. Tente novamente em alguns instantes.";
export const TEXT_BROWSER_OPENED =
  "O navegador foi aberto. Entre na sua conta Tavra Bot e confirme este computador; o aplicativo concluirá a conexão automaticamente em alguns segundos.";
export const TEXT_LOGIN_FAILED =
  "Não foi possível iniciar a conexão segura. Nenhuma credencial foi alterada. Tente novamente em alguns instantes.";
export const TEXT_REFRESH_FAILED =
  "A conexão deste Mac precisa ser refeita. Clique em Entrar novamente; sua conversa e seu rascunho foram preservados.";
export const TEXT_FORGOTTEN = "A conexão deste Mac foi removida. Você também pode revogar o dispositivo no painel Web.";
export const TEXT_FORGET_FAILED = "Não foi possível remover a conexão deste Mac agora. Nenhuma alteração foi feita no servidor.";

// A command of the account connection answers the connection status; an answer of another shape
// counts as a failure.
function statusCommand(
  command:
    | "begin_quorvane_login"
    | "complete_quorvane_browser_approval"
    | "refresh_quorvane_connection"
    | "forget_quorvane_connection",
): Promise<ConnectionStatus> {
  return invokeCommand(command, {}).then((answer) => {
    const status = readConnectionStatus(answer);
    if (status === null) {
      throw new Error("unexpected answer");
    }
    return status;
  });
}

interface AccountConnectionInput {
  insideShell: boolean;
  alive: RefObject<boolean>;
  vaultStatus: VaultStatus | null;
  connectionStatus: ConnectionStatus | null;
  setConnectionStatus(status: ConnectionStatus): void;
  isFinalizing: boolean;
}

// The page's side of the browser-approved connection: login, the polling that finishes it, the
// refresh that completes a connection restored at start, and disconnecting.
export function useAccountConnection(input: AccountConnectionInput) {
  const { insideShell, alive, vaultStatus, connectionStatus, setConnectionStatus, isFinalizing } = input;
  const [connectionBusy, setConnectionBusy] = useState(false);
  const [connectionFeedback, setConnectionFeedback] = useState("");
  const [vaultDialogOpen, setVaultDialogOpen] = useState(false);
  const vaultReady = vaultStatus?.status === "ready";

  // Keyed on the condition, not on the status: every answer is a new status object, and the cadence
  // must not restart with each one.
  const authorizing = insideShell && connectionStatus?.connection === "authorizing";
  useEffect(() => {
    if (!authorizing) {
      return;
    }
    let polling = true;
    let callInFlight = false;
    const pollApproval = () => {
      // A call slower than the interval makes the next tick skip; ticks are not queued.
      if (callInFlight) {
        return;
      }
      callInFlight = true;
      statusCommand("complete_quorvane_browser_approval")
        .then(
          (status) => {
            if (polling && alive.current) {
              setConnectionStatus(status);
            }
          },
          () => undefined,
        )
        .finally(() => {
          callInFlight = false;
        });
    };
    pollApproval();
    const timer = setInterval(pollApproval, APPROVAL_POLL_INTERVAL_MS);
    return () => {
      polling = false;
      clearInterval(timer);
    };
  }, [authorizing, alive, setConnectionStatus]);

  // Runs once each time the view enters the finalizing condition; a status that is still connected
  // without the full agent leaves it there without another refresh.
  const finalizing = insideShell && isFinalizing;
  useEffect(() => {
    if (!finalizing) {
      return;
    }
    let wanted = true;
    statusCommand("refresh_quorvane_connection").then(
      (status) => {
        if (wanted && alive.current) {
          setConnectionStatus(status);
        }
      },
      () => {
        if (wanted && alive.current) {
          // Only the page's copy: the back end may still hold its credential.
          setConnectionStatus(CONNECTION_STATUS_FAILED);
          setConnectionFeedback(TEXT_REFRESH_FAILED);
        }
      },
    );
    return () => {
      wanted = false;
    };
  }, [finalizing, alive, setConnectionStatus]);

  function requestLogin() {
    if (!insideShell || connectionBusy || !vaultReady) {
      return;
    }
    setVaultDialogOpen(true);
  }

  // Login and disconnect keep the status on failure and say so in the account section.
  function runBusy(command: "begin_quorvane_login" | "forget_quorvane_connection", done: string, failed: string) {
    setConnectionBusy(true);
    setConnectionFeedback("");
    statusCommand(command)
      .then(
        (status) => {
          if (alive.current) {
            setConnectionStatus(status);
            setConnectionFeedback(done);
          }
        },
        () => {
          if (alive.current) {
            setConnectionFeedback(failed);
          }
        },
      )
      .finally(() => {
        if (alive.current) {
          setConnectionBusy(false);
        }
      });
  }

  function beginLogin() {
    if (!insideShell) {
      return;
    }
    if (!vaultReady) {
      setConnectionFeedback(TEXT_VAULT_NOT_READY);
      return;
    }
    // The text stands whatever status the answer holds: the browser was asked to open either way.
    runBusy("begin_quorvane_login", TEXT_BROWSER_OPENED, TEXT_LOGIN_FAILED);
  }

  function forgetAccountConnection() {
    if (!insideShell) {
      return;
    }
    runBusy("forget_quorvane_connection", TEXT_FORGOTTEN, TEXT_FORGET_FAILED);
  }

  return {
    connectionBusy,
    connectionFeedback,
    vaultDialogOpen,
    vaultReady,
    requestLogin,
    closeVaultDialog: () => setVaultDialogOpen(false),
    continueLogin: () => {
      setVaultDialogOpen(false);
      beginLogin();
    },
    forgetAccountConnection,
  };
}
