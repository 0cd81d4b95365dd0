import { useEffect, useRef, useState } from "react";
import { createUpdater, INITIAL_UPDATER_SNAPSHOT, SHELL_UPDATER_OPERATIONS, type Updater } from "./updater";

// The main view's updates. Inside the shell the updater lives as long as the view: it schedules the
// start-up check when the view starts and gives back the record it holds when the view goes.
// Outside the shell there is no updater and both actions do nothing.
export function useUpdater(insideShell: boolean) {
  const [snapshot, setSnapshot] = useState(INITIAL_UPDATER_SNAPSHOT);
  const updater = useRef<Updater | null>(null);

  useEffect(() => {
    if (!insideShell) {
      return;
    }
    const current = createUpdater(SHELL_UPDATER_OPERATIONS, setSnapshot);
    updater.current = current;
    current.scheduleStartupCheck();
    return () => {
      current.dispose();
      updater.current = null;
    };
  }, [insideShell]);

  return {
    ...snapshot,
    checkForUpdate: () => void updater.current?.checkForUpdate(),
    installUpdate: () => void updater.current?.installUpdate(),
  };
}
