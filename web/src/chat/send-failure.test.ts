import { describe, expect, it } from "vitest";
import { classifySendFailure, SEND_FAILED_FALLBACK } from "./send-failure";

// The texts the two send commands answer.
const LOST_REPLY_TEXT =
  "a conexão foi interrompida antes da confirmação final. O Tavra Bot não reenviou a solicitação para evitar duplicar uma ação externa; consulte o histórico antes de tentar novamente";
const MEDIA_LOST_REPLY_TEXT = "a conexão foi interrompida antes da confirmação final. Seu envio não foi repetido";
const EXPIRED_TEXT = "a conexão desta conta expirou ou foi revogada. Entre novamente para continuar";
const MEDIA_EXPIRED_TEXT = "a conexão da sua conta expirou. Entre novamente para continuar";
const GENERIC_TEXT = "não foi possível concluir o chat conectado agora; seu rascunho foi preservado nesta janela";

describe("send failure classification", () => {
  it.each<[string, unknown, string, boolean]>([
    ["the lost reply of a text message", LOST_REPLY_TEXT, LOST_REPLY_TEXT, true],
    ["the lost reply of a message with files", MEDIA_LOST_REPLY_TEXT, MEDIA_LOST_REPLY_TEXT, true],
    ["the expired connection of a text message", EXPIRED_TEXT, EXPIRED_TEXT, false],
    ["the expired connection of a message with files", MEDIA_EXPIRED_TEXT, MEDIA_EXPIRED_TEXT, false],
    ["any other text", GENERIC_TEXT, GENERIC_TEXT, false],
    ["the phrase inside a longer text", `erro: ${LOST_REPLY_TEXT}.`, `erro: ${LOST_REPLY_TEXT}.`, true],
    ["the phrase in other letters", "A CONEXÃO FOI INTERROMPIDA ANTES DA CONFIRMAÇÃO FINAL", "A CONEXÃO FOI INTERROMPIDA ANTES DA CONFIRMAÇÃO FINAL", false],
    ["an error object", new Error("falha ao ler o arquivo"), "falha ao ler o arquivo", false],
    ["an error object naming the lost reply", new Error(MEDIA_LOST_REPLY_TEXT), MEDIA_LOST_REPLY_TEXT, true],
    ["neither text nor error", { code: 4 }, SEND_FAILED_FALLBACK, false],
    ["nothing at all", undefined, SEND_FAILED_FALLBACK, false],
  ])("%s", (_name, failure, reason, keepAsUncertain) => {
    expect(classifySendFailure(failure)).toEqual({ reason, keepAsUncertain });
  });
});
