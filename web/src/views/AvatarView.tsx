import { useEffect, useRef, useState, type MouseEvent, type PointerEvent } from "react";
import { Avatar } from "../avatar/Avatar";
import { isAvatarVisualState, type AvatarVisualState } from "../avatar/visual-state";
import type { AvatarEvent } from "../shell/commands";
import { invokeCommand, isInsideShell, listenToEvent, startWindowDrag } from "../shell/shell";

// How long the amber notice pulse stays on after the latest notice.
const NOTICE_PERIOD_MS = 4000;
// A press becomes a window move once the pointer has travelled this far (straight line, inclusive).
const DRAG_THRESHOLD_PX = 6;

interface Point {
  x: number;
  y: number;
}

function reachesDragThreshold(press: Point, x: number, y: number): boolean {
  const dx = x - press.x;
  const dy = y - press.y;
  return dx * dx + dy * dy >= DRAG_THRESHOLD_PX * DRAG_THRESHOLD_PX;
}

export function AvatarView() {
  const [visualState, setVisualState] = useState<AvatarVisualState>("ready");
  const [noticing, setNoticing] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [openFailed, setOpenFailed] = useState(false);
  const pressPoint = useRef<Point | null>(null);
  const dragStarted = useRef(false);

  useEffect(() => {
    document.body.classList.add("vorn-avatar-window");
    return () => document.body.classList.remove("vorn-avatar-window");
  }, []);

  useEffect(() => {
    let gone = false;
    let noticeTimer: ReturnType<typeof setTimeout> | undefined;
    const cancels: Array<() => Promise<unknown>> = [];
    const cancelQuietly = (cancel: () => Promise<unknown>) => void cancel().catch(() => undefined);

    function subscribe(event: AvatarEvent, handler: (payload: unknown) => void) {
      listenToEvent(event, (payload) => {
        if (!gone) {
          handler(payload);
        }
      }).then(
        (cancel) => (gone ? cancelQuietly(cancel) : cancels.push(cancel)),
        // Without the subscription the view simply never hears of it.
        () => undefined,
      );
    }

    subscribe("vorn-avatar-notice", () => {
      setNoticing(true);
      clearTimeout(noticeTimer);
      noticeTimer = setTimeout(() => setNoticing(false), NOTICE_PERIOD_MS);
    });
    subscribe("vorn-avatar-visual-state", (payload) => {
      if (isAvatarVisualState(payload)) {
        setVisualState(payload);
      }
    });

    return () => {
      gone = true;
      clearTimeout(noticeTimer);
      cancels.forEach(cancelQuietly);
    };
  }, []);

  function onPointerDown(event: PointerEvent<HTMLButtonElement>) {
    if (!isInsideShell() || event.button !== 0) {
      return;
    }
    dragStarted.current = false;
    pressPoint.current = { x: event.clientX, y: event.clientY };
    event.currentTarget.setPointerCapture(event.pointerId);
  }

  // The window manager takes the button's release during a window move, so the engine still counts
  // the button as held and turns the next press into a mouse press without a pointer press. That
  // press starts fresh all the same; without the capture, its moves count while they stay on the
  // button.
  function onMouseDown(event: MouseEvent<HTMLButtonElement>) {
    if (!isInsideShell() || event.button !== 0 || pressPoint.current !== null) {
      return;
    }
    dragStarted.current = false;
    pressPoint.current = { x: event.clientX, y: event.clientY };
  }

  // A click from the keyboard ends no drag: when the drag's own click never came (its release went to
  // the window manager), it must not be taken for that one.
  function onKeyDown() {
    dragStarted.current = false;
  }

  function onPointerMove(event: PointerEvent<HTMLButtonElement>) {
    const press = pressPoint.current;
    if (press === null || dragStarted.current || !reachesDragThreshold(press, event.clientX, event.clientY)) {
      return;
    }
    dragStarted.current = true;
    pressPoint.current = null;
    setDragging(true);
    // The system's window move takes the pointer over from here.
    if (event.currentTarget.hasPointerCapture(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
    const settle = () => setDragging(false);
    startWindowDrag().then(settle, settle);
  }

  function onPointerEnd() {
    pressPoint.current = null;
    setDragging(false);
  }

  function onClick() {
    // The click that ends a drag must not open the main window.
    if (dragStarted.current) {
      dragStarted.current = false;
      return;
    }
    invokeCommand("open_main_from_avatar", {}).catch(() => setOpenFailed(true));
  }

  const classes = ["vorn-avatar-float"];
  if (dragging) {
    classes.push("is-dragging");
  }
  if (noticing) {
    classes.push("is-noticing");
  }

  return (
    <main className={classes.join(" ")} aria-label="Acesso flutuante local do Tavra Bot">
      <span className="vorn-avatar-float__drag" aria-hidden="true" />
      <button
        type="button"
        className="vorn-avatar-float__button"
        aria-label="Abrir Tavra Bot"
        aria-describedby="vorn-avatar-float-help"
        title="Clique para abrir · arraste para reposicionar"
        onPointerDown={onPointerDown}
        onMouseDown={onMouseDown}
        onKeyDown={onKeyDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerEnd}
        onPointerCancel={onPointerEnd}
        onClick={onClick}
      >
        <Avatar size={64} state={visualState} />
        <span className="vorn-avatar-float__status" aria-hidden="true" />
      </button>
      <span className="vorn-avatar-float__label" aria-hidden="true">
        Tavra Bot
      </span>
      <span className="vorn-avatar-float__hint" aria-hidden="true">
        Clique para abrir
      </span>
      <span id="vorn-avatar-float-help" className="vorn-visually-hidden">
        Clique para abrir a conversa. Arraste o avatar para reposicionar nesta sessão local.
      </span>
      {openFailed && (
        <span className="vorn-visually-hidden" role="status">
          Não foi possível abrir a janela principal.
        </span>
      )}
    </main>
  );
}
