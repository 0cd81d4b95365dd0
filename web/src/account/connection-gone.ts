import { failureReason } from "../chat/send-failure";
import type { PageCommand } from "../shell/commands";

// Failure texts of the account's commands that say the back end holds no usable connection any
// more: the command found it not connected, or the service said it expired or was revoked.
const CONNECTION_GONE_PHRASES = [
  "conecte sua conta Tavra Bot antes de",
  "conexão desta conta expirou ou foi revogada",
  "conexão da sua conta expirou",
];

// Whether a failed command may mean that the connection has ended, so that the page reads its
// status again. The notice poll is the read the program makes in the background, the one that meets
// an ended connection first, and its failure text does not say why it failed.
export function mayMeanConnectionGone(command: PageCommand, failure: unknown): boolean {
  if (command === "poll_quorvane_proactive_events") {
    return true;
  }
  const reason = failureReason(failure);
  return CONNECTION_GONE_PHRASES.some((phrase) => reason.includes(phrase));
}
