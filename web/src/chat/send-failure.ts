// How a failed send is read. The send commands answer one text; two phrases in it decide what the
// page does beyond showing it.

export const SEND_FAILED_FALLBACK = "O envio não pôde ser concluído agora; seu rascunho foi preservado nesta janela.";

// The request may have reached the service and its reply was lost: sending it again could repeat an
// external action, so the message stays on screen instead of going back into the composer.
const LOST_REPLY_PHRASE = "conexão foi interrompida antes da confirmação final";
// The service no longer knows this computer's credential; the back end has already marked the
// connection as failed, and the page learns it by reading the status again.
const EXPIRED_CONNECTION_PHRASE = "conexão desta conta expirou ou foi revogada";

export function failureReason(failure: unknown): string {
  if (typeof failure === "string") {
    return failure;
  }
  if (failure instanceof Error) {
    return failure.message;
  }
  return SEND_FAILED_FALLBACK;
}

export interface SendFailure {
  reason: string;
  keepAsUncertain: boolean;
  rereadConnectionStatus: boolean;
}

export function classifySendFailure(failure: unknown): SendFailure {
  const reason = failureReason(failure);
  return {
    reason,
    keepAsUncertain: reason.includes(LOST_REPLY_PHRASE),
    rereadConnectionStatus: reason.includes(EXPIRED_CONNECTION_PHRASE),
  };
}
