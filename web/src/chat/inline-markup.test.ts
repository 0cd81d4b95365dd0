import { createElement, Fragment } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { renderInlineMarkup } from "./inline-markup";

const markupOf = (line: string) => renderToStaticMarkup(createElement(Fragment, null, ...renderInlineMarkup(line)));

describe("renderInlineMarkup", () => {
  it.each([
    ["plain text", "só texto", "só texto"],
    [
      "the three forms with the text between them",
      "um **negrito**, um _itálico_ e um `código` aqui",
      "um <strong>negrito</strong>, um <em>itálico</em> e um <code>código</code> aqui",
    ],
    ["a marked piece is not read again", "**snake_case_name**", "<strong>snake_case_name</strong>"],
    ["emphasis holding stars", "_a **b** c_", "<em>a **b** c</em>"],
    ["bold holding a single star is cut by its first and last characters", "**a*b**", "<strong>a*b</strong>"],
    ["only two underscores: an empty emphasis", "__", "<em></em>"],
    ["only four stars: an empty bold", "****", "<strong></strong>"],
    ["a lone underscore between marked pieces stays", "`a`_`b`", "<code>a</code>_<code>b</code>"],
    ["three stars stay", "***", "***"],
    ["an unclosed marker stays", "**aberto e _meio", "**aberto e _meio"],
    ["the leftmost form wins", "_a `b_ c`", "<em>a `b</em> c`"],
    ["bold is tried before emphasis at one position", "**_x_**", "<strong>_x_</strong>"],
    [
      "a link on https",
      "veja [a página](https://example.com/a?b=1) agora",
      'veja <a href="https://example.com/a?b=1" target="_blank" rel="noreferrer">a página</a> agora',
    ],
    ["a link on http", "[x](http://example.com)", '<a href="http://example.com" target="_blank" rel="noreferrer">x</a>'],
    ["the link text is shown unmarked", "[**b**](https://e.com)", '<a href="https://e.com" target="_blank" rel="noreferrer">**b**</a>'],
    ["no link for another scheme", "[x](javascript:alert(1))", "[x](javascript:alert(1))"],
    ["no link for a relative address", "[x](/local)", "[x](/local)"],
    ["no link for a scheme in capitals", "[x](HTTPS://e.com)", "[x](HTTPS://e.com)"],
    ["no link with a space in the address", "[x](https://e.com/a b)", "[x](https://e.com/a b)"],
    ["no link with empty brackets", "[](https://e.com)", "[](https://e.com)"],
    ["a link ends at the first closing parenthesis", "[x](https://e.com/a)b)", '<a href="https://e.com/a" target="_blank" rel="noreferrer">x</a>b)'],
    ["markup in the text is inserted as text", "<img src=x onerror=alert(1)> & **<b>**", "&lt;img src=x onerror=alert(1)&gt; &amp; <strong>&lt;b&gt;</strong>"],
    ["an empty line", "", ""],
  ])("%s", (_name, line, expected) => {
    expect(markupOf(line)).toBe(expected);
  });
});
