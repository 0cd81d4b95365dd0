import { useEffect, useReducer, useRef } from "react";
import { planAddFiles, releasePreview, toLocalAttachment, type LocalAttachment } from "../composer/attachments";
import { isNoticeEntry } from "./messages";
import { conversationReducer, initialConversation } from "./store";

interface DraftRules {
  canSendMedia: boolean;
  fullAgent: boolean;
}

// The conversation's store, with the handlers whose work reaches past the state: the attachment
// previews are made and released here, never in the reducer.
export function useConversation({ canSendMedia, fullAgent }: DraftRules) {
  const [state, dispatch] = useReducer(conversationReducer, undefined, initialConversation);
  const { attachments, chatMessages } = state;

  // Every preview still held, in the composer or in a message, is released when the view goes.
  const trackedAttachments = useRef<LocalAttachment[]>([]);
  useEffect(() => {
    trackedAttachments.current = [...attachments, ...chatMessages.flatMap((message) => message.attachments ?? [])];
  }, [attachments, chatMessages]);
  useEffect(() => () => trackedAttachments.current.forEach(releasePreview), []);

  function addFiles(files: File[]) {
    const plan = planAddFiles(files, { waitingCount: attachments.length, canSendMedia, fullAgent });
    // Made here, not in the reducer, so that each file gets exactly one preview.
    dispatch({ type: "attachmentsAdded", added: plan.taken.map(toLocalAttachment), feedback: plan.feedback });
  }

  function removeAttachment(attachment: LocalAttachment) {
    releasePreview(attachment);
    dispatch({ type: "attachmentRemoved", id: attachment.id });
  }

  function clearLocalHistory(sendInFlight: boolean) {
    if (sendInFlight) {
      dispatch({ type: "clearRefused" });
      return;
    }
    chatMessages
      .filter((message) => !isNoticeEntry(message))
      .forEach((message) => message.attachments?.forEach(releasePreview));
    dispatch({ type: "localHistoryCleared" });
  }

  return { state, dispatch, addFiles, removeAttachment, clearLocalHistory };
}
