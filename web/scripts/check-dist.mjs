// Fails the build unless it produced exactly the four files the shell serves, under their fixed
// names, with the page in the expected form.
import { readFileSync, readdirSync } from "node:fs";
import { join, relative } from "node:path";

const outDir = process.env.TAVRA_WEB_OUT_DIR ?? "dist";
const SCRIPT = "assets/index-B9ALSfUC.js";
const STYLESHEET = "assets/index-Bw72MzuP.css";
const CHARACTER = "assets/vorn-character-DoFEy2VD.png";
const EXPECTED = ["index.html", SCRIPT, STYLESHEET, CHARACTER].sort();

const problems = [];

function listFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    return entry.isDirectory() ? listFiles(path) : [relative(outDir, path)];
  });
}

const found = listFiles(outDir).sort();
if (JSON.stringify(found) !== JSON.stringify(EXPECTED)) {
  problems.push(`files are [${found.join(", ")}], expected [${EXPECTED.join(", ")}]`);
} else {
  const page = readFileSync(join(outDir, "index.html"), "utf8");
  const pageForm = new RegExp(
    [
      "^<!doctype html>",
      '<html lang="pt-BR">',
      "<head>",
      '<meta charset="UTF-8" ?/?>',
      '<meta name="viewport" content="width=device-width, initial-scale=1.0" ?/?>',
      '<meta name="color-scheme" content="dark" ?/?>',
      "<title>Vorn Desktop</title>",
      `<script type="module" crossorigin src="/${SCRIPT}"></script>`,
      `<link rel="stylesheet" crossorigin href="/${STYLESHEET}">`,
      "</head>",
      "<body>",
      '<div id="root"></div>',
      "</body>",
      "</html>$",
    ].join("\\s*"),
    "i",
  );
  if (!pageForm.test(page.trim())) {
    problems.push(`index.html is not in the expected form:\n${page}`);
  }

  const script = readFileSync(join(outDir, SCRIPT), "utf8");
  if (!script.includes(`/${CHARACTER}`)) {
    problems.push(`${SCRIPT} does not refer to /${CHARACTER}`);
  }

  const png = readFileSync(join(outDir, CHARACTER));
  const isRgba512 =
    png.subarray(1, 4).toString("latin1") === "PNG" &&
    png.readUInt32BE(16) === 512 &&
    png.readUInt32BE(20) === 512 &&
    png[24] === 8 &&
    png[25] === 6;
  if (!isRgba512) {
    problems.push(`${CHARACTER} is not a 512 x 512 RGBA PNG`);
  }
}

if (problems.length > 0) {
  console.error(`web build check failed (${outDir}):\n- ${problems.join("\n- ")}`);
  process.exit(1);
}
