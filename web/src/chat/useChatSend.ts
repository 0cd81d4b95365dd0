import { useEffect, useRef, type RefObject } from "react";
import {
  isAllowedAttachment,
  isAnalysisFile,
  toAttachmentArguments,
  type LocalAttachment,
} from "../composer/attachments";
import type { ChatMessage } from "../conversation/messages";
import type { ConversationDispatch, ConversationState } from "../conversation/store";
import type { Capabilities } from "../main/capabilities";
import { invokeCommand } from "../shell/shell";
import { classifySendFailure, SEND_FAILED_FALLBACK } from "./send-failure";

const LOCAL_REPLY_DELAY_MS = 520;
const LOCAL_REPLY = "Conecte sua conta Tavra Bot para enviar uma mensagem.";
const FILES_ONLY_CONTENT = "Anexos enviados para este chat";

const TEXT_FINALIZING =
  "Estamos preparando sua conexão. Aguarde alguns segundos e tente enviar novamente; seu rascunho foi preservado.";
const TEXT_CONNECT_FIRST = "Conecte sua conta Tavra Bot para começar. Seu texto continua no campo de mensagem.";
const TEXT_MEDIA_NOT_GRANTED = "Para enviar um arquivo ou áudio, entre novamente com sua conta Tavra Bot.";
const TEXT_ATTACHMENT_REFUSED =
  "Para enviar, use JPG, PNG, WebP, GIF, PDF, Word (.docx), Excel (.xlsx ou .xls), TXT, CSV ou áudio de até 10 MB e um nome simples sem caracteres especiais.";
const TEXT_SENDING_FILES = "Enviando seu arquivo ou áudio…";
const TEXT_SENDING = "Consultando o Tavra Bot…";
const TEXT_LOCAL_PROCESSING = "Processando…";
const TEXT_REPLY_RECEIVED = "Resposta recebida.";
const TEXT_REPLY_WITH_FILES =
  "Resposta recebida. Os anexos foram usados somente neste chat; não são entregues automaticamente a ferramentas, canais ou automações.";
const TEXT_KEPT_AS_UNCERTAIN = "A solicitação continua visível acima como confirmação pendente.";
const TEXT_BACK_IN_COMPOSER = "O texto voltou ao Composer; nada foi reenviado.";
const TEXT_FILES_BACK_IN_COMPOSER = "Os anexos voltaram ao Composer e permanecem somente nesta janela.";

export interface ChatSendContext {
  insideShell: boolean;
  capabilities: Capabilities;
  conversation: ConversationState;
  dispatch: ConversationDispatch;
  selectedHandoffId: number | null;
  newTaskSelected: boolean;
  alive: RefObject<boolean>;
  setSelectedHandoffId(id: number | null): void;
  setNewTaskSelected(selected: boolean): void;
}

function readChatReply(answer: unknown): string | null {
  if (typeof answer !== "object" || answer === null) {
    return null;
  }
  const content = (answer as Record<string, unknown>).content;
  return typeof content === "string" ? content : null;
}

// The send flow of the composer: one message at a time, never sent twice.
export function useChatSend(context: ChatSendContext) {
  // A ref, not state: a second Enter in the same tick must already find it set.
  const sendInFlight = useRef(false);
  const localReplyTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (localReplyTimer.current !== null) {
        clearTimeout(localReplyTimer.current);
      }
    },
    [],
  );

  function appendPending(text: string, files: readonly LocalAttachment[], feedback: string): string {
    const sentAt = Date.now();
    const pendingId = `pending-${sentAt}`;
    const pending: ChatMessage = {
      id: pendingId,
      role: "user",
      content: text,
      ...(files.length > 0 ? { attachments: [...files] } : {}),
      delivery: "processing",
      createdAt: sentAt,
    };
    sendInFlight.current = true;
    context.dispatch({ type: "sendStarted", pending, feedback });
    return pendingId;
  }

  function finish() {
    sendInFlight.current = false;
    context.dispatch({ type: "sendEnded" });
  }

  // Outside the window shell there is no account to ask: the page answers by itself.
  function answerLocally(text: string) {
    const pendingId = appendPending(text, [], TEXT_LOCAL_PROCESSING);
    localReplyTimer.current = setTimeout(() => {
      localReplyTimer.current = null;
      const repliedAt = Date.now();
      context.dispatch({
        type: "replyReceived",
        pendingId,
        reply: { id: `vorn-${repliedAt}`, role: "vorn", content: LOCAL_REPLY, createdAt: repliedAt },
        feedback: TEXT_REPLY_RECEIVED,
      });
      finish();
    }, LOCAL_REPLY_DELAY_MS);
  }

  function sendMessage() {
    const { insideShell, capabilities, conversation, dispatch } = context;
    const { fullAgent, canChat, canSendMedia, isFinalizing } = capabilities;
    const text = conversation.composerText.trim();
    const files = [...conversation.attachments];
    if ((text === "" && files.length === 0) || conversation.chatState !== "ready" || sendInFlight.current) {
      return;
    }
    const refuse = (feedback: string) => dispatch({ type: "sendRefused", feedback });
    if (isFinalizing) {
      refuse(TEXT_FINALIZING);
      return;
    }
    if (insideShell && !canChat) {
      refuse(TEXT_CONNECT_FIRST);
      return;
    }
    if (!insideShell) {
      answerLocally(text);
      return;
    }
    if (files.length > 0 && !canSendMedia && !(fullAgent && files.every(isAnalysisFile))) {
      refuse(TEXT_MEDIA_NOT_GRANTED);
      return;
    }
    if (files.some((file) => !isAllowedAttachment(file.name, file.type))) {
      refuse(TEXT_ATTACHMENT_REFUSED);
      return;
    }

    // The recent-work choice travels only with a text message on the full agent.
    const handoffId = fullAgent && files.length === 0 ? context.selectedHandoffId : null;
    const startNewTask = fullAgent && files.length === 0 && handoffId === null ? context.newTaskSelected : false;
    const withFiles = files.length > 0;
    const pendingId = appendPending(
      text === "" ? FILES_ONLY_CONTENT : text,
      files,
      withFiles ? TEXT_SENDING_FILES : TEXT_SENDING,
    );

    const request = withFiles
      ? toAttachmentArguments(files).then((attachments) =>
          invokeCommand("send_quorvane_message_with_media", { content: text, attachments }),
        )
      : invokeCommand("send_quorvane_message", { content: text, continuityHandoffId: handoffId, startNewTask });

    const succeed = (reply: string) => {
      if (handoffId !== null) {
        context.setSelectedHandoffId(null);
      }
      if (startNewTask) {
        context.setNewTaskSelected(false);
      }
      const repliedAt = Date.now();
      dispatch({
        type: "replyReceived",
        pendingId,
        reply: { id: `vorn-${repliedAt}-reply`, role: "vorn", content: reply, createdAt: repliedAt },
        feedback: withFiles ? TEXT_REPLY_WITH_FILES : TEXT_REPLY_RECEIVED,
      });
    };

    const fail = (failure: unknown) => {
      const { reason, keepAsUncertain } = classifySendFailure(failure);
      if (keepAsUncertain) {
        dispatch({ type: "sendUncertain", pendingId, feedback: `${reason} ${TEXT_KEPT_AS_UNCERTAIN}` });
      } else {
        dispatch({
          type: "sendFailed",
          pendingId,
          text,
          attachments: files,
          attachmentFeedback: withFiles ? TEXT_FILES_BACK_IN_COMPOSER : "",
          feedback: `${reason} ${TEXT_BACK_IN_COMPOSER}`,
        });
      }
    };

    request
      .then(
        (answer) => {
          if (!context.alive.current) {
            return;
          }
          const reply = readChatReply(answer);
          if (reply === null) {
            fail(SEND_FAILED_FALLBACK);
          } else {
            succeed(reply);
          }
        },
        (failure: unknown) => {
          if (context.alive.current) {
            fail(failure);
          }
        },
      )
      .finally(finish);
  }

  return { sendMessage, sendInFlight };
}
