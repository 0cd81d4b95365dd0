import { useState, type RefObject } from "react";
import { invokeCommand } from "../shell/shell";
import {
  isArchived,
  readContinuityEntries,
  readUnifiedEntries,
  usableHandoffId,
  TEXT_ARCHIVED,
  TEXT_ARCHIVE_FAILED,
  TEXT_BACK_TO_AUTOMATIC,
  TEXT_CANNOT_ARCHIVE,
  TEXT_CANNOT_RESUME,
  TEXT_CONNECT_FOR_NEW_TASK,
  TEXT_NEW_TASK,
  TEXT_NOT_ARCHIVED,
  TEXT_NOTHING_ELIGIBLE,
  TEXT_REFRESH_FAILED,
  TEXT_REFRESHED,
  TEXT_SELECTED,
  type RecentWorkEntry,
} from "./recent-work";

interface RecentWorkContext {
  insideShell: boolean;
  fullAgent: boolean;
  alive: RefObject<boolean>;
  openChat(): void;
  focusComposer(): void;
}

// The recent work and what the next text message carries of it: one chosen task, or a fresh one.
export function useRecentWork({ insideShell, fullAgent, alive, openChat, focusComposer }: RecentWorkContext) {
  const [continuityEntries, setContinuityEntries] = useState<RecentWorkEntry[]>([]);
  const [continuityLoading, setContinuityLoading] = useState(false);
  const [continuityFeedback, setContinuityFeedback] = useState("");
  const [selectedHandoffId, setSelectedHandoffId] = useState<number | null>(null);
  const [newTaskSelected, setNewTaskSelected] = useState(false);
  const [archiveBusy, setArchiveBusy] = useState(false);

  // The chat view is drawn with the choice first; the text area is there only after that.
  function backToComposer() {
    openChat();
    setTimeout(focusComposer, 0);
  }

  function refreshRecentWork() {
    if (!insideShell) {
      return;
    }
    setContinuityLoading(true);
    setContinuityFeedback("");
    const read = fullAgent
      ? invokeCommand("read_quorvane_continuity", {}).then(readContinuityEntries)
      : invokeCommand("read_unified_history", {}).then(readUnifiedEntries);
    read
      .then(
        (entries) => {
          if (!alive.current) {
            return;
          }
          setContinuityEntries(entries ?? []);
          setContinuityFeedback(
            entries === null ? TEXT_REFRESH_FAILED : entries.length > 0 ? TEXT_REFRESHED : TEXT_NOTHING_ELIGIBLE,
          );
        },
        () => {
          if (alive.current) {
            setContinuityEntries([]);
            setContinuityFeedback(TEXT_REFRESH_FAILED);
          }
        },
      )
      .finally(() => {
        if (alive.current) {
          setContinuityLoading(false);
        }
      });
  }

  function selectRecentWork(entry: RecentWorkEntry) {
    const handoffId = usableHandoffId(entry);
    if (!fullAgent || handoffId === null) {
      setContinuityFeedback(TEXT_CANNOT_RESUME);
      return;
    }
    setNewTaskSelected(false);
    setSelectedHandoffId(handoffId);
    setContinuityFeedback(TEXT_SELECTED);
    backToComposer();
  }

  function clearRecentWorkSelection() {
    setSelectedHandoffId(null);
    setNewTaskSelected(false);
    setContinuityFeedback(TEXT_BACK_TO_AUTOMATIC);
  }

  function startNewWork() {
    if (!fullAgent) {
      setContinuityFeedback(TEXT_CONNECT_FOR_NEW_TASK);
      return;
    }
    setSelectedHandoffId(null);
    setNewTaskSelected(true);
    setContinuityFeedback(TEXT_NEW_TASK);
    backToComposer();
  }

  // No confirmation is asked: archiving only takes a task off the list of choices.
  function archiveRecentWork(entry: RecentWorkEntry) {
    const handoffId = usableHandoffId(entry);
    if (!fullAgent || handoffId === null || archiveBusy) {
      setContinuityFeedback(TEXT_CANNOT_ARCHIVE);
      return;
    }
    setArchiveBusy(true);
    invokeCommand("archive_quorvane_continuity", { handoffId })
      .then(
        (answer) => {
          if (!alive.current) {
            return;
          }
          if (!isArchived(answer)) {
            setContinuityFeedback(TEXT_NOT_ARCHIVED);
            return;
          }
          setContinuityEntries((entries) => entries.filter((listed) => listed.handoffId !== handoffId));
          setSelectedHandoffId((selected) => (selected === handoffId ? null : selected));
          setContinuityFeedback(TEXT_ARCHIVED);
        },
        () => {
          if (alive.current) {
            setContinuityFeedback(TEXT_ARCHIVE_FAILED);
          }
        },
      )
      .finally(() => {
        if (alive.current) {
          setArchiveBusy(false);
        }
      });
  }

  return {
    continuityEntries,
    continuityLoading,
    continuityFeedback,
    selectedHandoffId,
    setSelectedHandoffId,
    newTaskSelected,
    setNewTaskSelected,
    archiveBusy,
    refreshRecentWork,
    selectRecentWork,
    clearRecentWorkSelection,
    startNewWork,
    archiveRecentWork,
  };
}
