import { Copy } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Icon } from "../icon";

const COPIED_SHOWN_MS = 1600;

// Copies the reply as written, markup characters included.
export function CopyButton({ content }: { content: string }) {
  const [copied, setCopied] = useState(false);
  const resetTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (resetTimer.current !== null) {
        clearTimeout(resetTimer.current);
      }
    },
    [],
  );

  function copy() {
    const clipboard = navigator.clipboard as Clipboard | undefined;
    if (typeof clipboard?.writeText !== "function") {
      return;
    }
    clipboard.writeText(content).then(
      () => {
        if (resetTimer.current !== null) {
          clearTimeout(resetTimer.current);
        }
        setCopied(true);
        resetTimer.current = setTimeout(() => {
          resetTimer.current = null;
          setCopied(false);
        }, COPIED_SHOWN_MS);
      },
      () => undefined,
    );
  }

  return (
    <button
      type="button"
      className="vorn-message-copy"
      aria-label={copied ? "Resposta copiada" : "Copiar resposta"}
      onClick={copy}
    >
      <Icon icon={Copy} size={12} />
      {copied ? " Copiado" : " Copiar"}
    </button>
  );
}
