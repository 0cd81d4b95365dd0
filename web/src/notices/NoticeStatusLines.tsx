import { TEXT_CHECKING, type NoticeLoadState } from "./notices";

interface NoticeStatusLinesProps {
  loadState: NoticeLoadState;
  feedback: string;
  onRetry(): void;
}

// The notices' state in the chat view: the last action's or poll's text, the first check, a failure.
export function NoticeStatusLines({ loadState, feedback, onRetry }: NoticeStatusLinesProps) {
  if (loadState === "error") {
    return (
      <div className="vorn-proactive-error" role="status">
        <span>{feedback}</span>
        <button type="button" onClick={onRetry}>
          Tentar novamente
        </button>
      </div>
    );
  }
  return (
    <>
      {feedback !== "" && (
        <p className="vorn-proactive-status" role="status">
          {feedback}
        </p>
      )}
      {loadState === "loading" && (
        <p className="vorn-proactive-status" role="status">
          {TEXT_CHECKING}
        </p>
      )}
    </>
  );
}
