import { useState } from "react";

// What the next text message carries of the recent work: one chosen task, or a fresh one.
export function useRecentWorkChoice(fullAgent: boolean, openChat: () => void, focusComposer: () => void) {
  const [selectedHandoffId, setSelectedHandoffId] = useState<number | null>(null);
  const [newTaskSelected, setNewTaskSelected] = useState(false);
  const [continuityFeedback, setContinuityFeedback] = useState("");

  function startNewTask() {
    if (!fullAgent) {
      setContinuityFeedback("Conecte sua conta Tavra Bot para iniciar um novo trabalho.");
      return;
    }
    setSelectedHandoffId(null);
    setNewTaskSelected(true);
    setContinuityFeedback("O próximo envio iniciará um trabalho novo, sem retomar contexto anterior.");
    openChat();
    // The text area is there only once the chat view has been drawn.
    setTimeout(focusComposer, 0);
  }

  return {
    selectedHandoffId,
    setSelectedHandoffId,
    newTaskSelected,
    setNewTaskSelected,
    continuityFeedback,
    setContinuityFeedback,
    startNewTask,
  };
}
