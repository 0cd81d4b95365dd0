// How a failed send is read. The send commands answer one text; a phrase in it decides whether the
// message stays on screen. (A text saying the connection has ended makes the page read the
// connection's status again, whichever command answered it: ../account/connection-gone.ts.)

export const SEND_FAILED_FALLBACK = "O envio não pôde ser concluído agora; seu rascunho foi preservado nesta janela.";

// The request may have reached the service and its reply was lost: sending it again could repeat an
// external action, so the message stays on screen instead of going back into the composer.
const LOST_REPLY_PHRASE = "conexão foi interrompida antes da confirmação final";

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
}

export function classifySendFailure(failure: unknown): SendFailure {
  const reason = failureReason(failure);
  return {
    reason,
    keepAsUncertain: reason.includes(LOST_REPLY_PHRASE),
  };
}
