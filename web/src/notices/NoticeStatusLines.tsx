import { TEXT_CHECKING, TEXT_POLL_FAILED, type NoticeLoadState } from "./notices";

interface NoticeStatusLinesProps {
  loadState: NoticeLoadState;
  onRetry(): void;
}

// The poll's state above the conversation: the first check, a failure. What an action on a notice
// came to is shown on that notice (NoticeCard), where the user acted.
export function NoticeStatusLines({ loadState, onRetry }: NoticeStatusLinesProps) {
  if (loadState === "error") {
    return (
      <div className="vorn-proactive-error" role="status">
        <span>{TEXT_POLL_FAILED}</span>
        <button type="button" onClick={onRetry}>
          Tentar novamente
        </button>
      </div>
    );
  }
  return (
    loadState === "loading" && (
      <p className="vorn-proactive-status" role="status">
        {TEXT_CHECKING}
      </p>
    )
  );
}
