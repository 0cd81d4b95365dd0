import { describe, expect, it } from "vitest";
import type { PageCommand } from "../shell/commands";
import { mayMeanConnectionGone } from "./connection-gone";

// Texts the back end's commands answer.
describe("failures that may mean the connection has ended", () => {
  it.each<[PageCommand, unknown, boolean]>([
    ["send_quorvane_message", "conecte sua conta Tavra Bot antes de enviar uma mensagem", true],
    ["send_quorvane_message", "a conexão desta conta expirou ou foi revogada. Entre novamente para continuar", true],
    ["send_quorvane_message_with_media", "a conexão da sua conta expirou. Entre novamente para continuar", true],
    ["send_quorvane_message_with_media", "conecte sua conta Tavra Bot antes de enviar mídia", true],
    ["read_quorvane_history", "conecte sua conta Tavra Bot antes de consultar o histórico", true],
    ["archive_quorvane_continuity", "a conexão desta conta expirou ou foi revogada. Entre novamente para continuar", true],
    ["apply_quorvane_proactive_action", new Error("conecte sua conta Tavra Bot antes de atualizar avisos"), true],
    // The background poll's failure hides its cause; the poll that met the refusal answers this.
    ["poll_quorvane_proactive_events", "não foi possível atualizar seus avisos agora", true],
    ["send_quorvane_message", "não foi possível concluir o chat conectado agora; seu rascunho foi preservado nesta janela", false],
    [
      "send_quorvane_message",
      "a conexão foi interrompida antes da confirmação final. O Tavra Bot não reenviou a solicitação para evitar duplicar uma ação externa; consulte o histórico antes de tentar novamente",
      false,
    ],
    ["read_quorvane_continuity", "não foi possível atualizar a continuidade agora", false],
    ["refresh_quorvane_connection", "não foi possível atualizar sua conexão agora", false],
    ["quorvane_connection_status", "janela não autorizada a consultar a conexão", false],
    ["complete_quorvane_browser_approval", "não foi possível confirmar a conexão segura agora", false],
    ["send_quorvane_message", { code: 4 }, false],
  ])("%s failing with %s: %s", (command, failure, gone) => {
    expect(mayMeanConnectionGone(command, failure)).toBe(gone);
  });
});
