import type { ReactNode } from "react";

// Bold, emphasis, code and a bracketed text with a web address, tried in that order at each
// position. Nothing else in a reply is read as markup.
const INLINE_FORMS = /\*\*[^*]+\*\*|_[^_]+_|`[^`]+`|\[[^\]]+\]\(https?:\/\/[^)\s]+\)/g;
const LINK_FORM = /^\[([^\]]+)\]\((https?:\/\/[^)\s]+)\)$/;

// The text between the matches and the matches themselves, in order, without empty pieces.
function cutIntoPieces(line: string): string[] {
  const pieces: string[] = [];
  let end = 0;
  for (const match of line.matchAll(INLINE_FORMS)) {
    pieces.push(line.slice(end, match.index), match[0]);
    end = match.index + match[0].length;
  }
  pieces.push(line.slice(end));
  return pieces.filter((piece) => piece !== "");
}

// A lone marker ("_", "`", "***") has no opening and closing of its own: read as a pair its one
// character would be both, and the text would vanish. It stays plain text.
function isWrappedIn(piece: string, marker: string): boolean {
  return piece.length >= 2 * marker.length && piece.startsWith(marker) && piece.endsWith(marker);
}

function renderPiece(piece: string, key: number): ReactNode {
  if (isWrappedIn(piece, "**")) {
    return <strong key={key}>{piece.slice(2, -2)}</strong>;
  }
  if (isWrappedIn(piece, "_")) {
    return <em key={key}>{piece.slice(1, -1)}</em>;
  }
  if (isWrappedIn(piece, "`")) {
    return <code key={key}>{piece.slice(1, -1)}</code>;
  }
  const link = LINK_FORM.exec(piece);
  if (link) {
    // The shell opens a new-window request for a web address in the user's browser; the app
    // window itself never leaves the page.
    return (
      <a key={key} href={link[2]} target="_blank" rel="noreferrer">
        {link[1]}
      </a>
    );
  }
  return piece;
}

// One line of a message. Every piece goes in as text, marked pieces without a second pass.
export function renderInlineMarkup(line: string): ReactNode[] {
  return cutIntoPieces(line).map(renderPiece);
}
