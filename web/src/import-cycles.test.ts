import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import { describe, expect, it } from "vitest";

const SOURCE_DIR = dirname(fileURLToPath(import.meta.url));

function modulesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return modulesUnder(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

// Each module's imports of other modules of the page, type-only ones included: a module that takes
// even a type from its importer is tied to it, and the pair can be neither read nor moved apart.
function importGraph(modules: string[]): Map<string, string[]> {
  const known = new Set(modules);
  const resolveImport = (from: string, specifier: string) =>
    ["", ".ts", ".tsx", "/index.ts", "/index.tsx"]
      .map((ending) => resolve(dirname(from), specifier) + ending)
      .find((candidate) => known.has(candidate));
  return new Map(
    modules.map((module) => {
      const { importedFiles } = ts.preProcessFile(readFileSync(module, "utf8"), true, true);
      const targets = importedFiles
        .filter(({ fileName }) => fileName.startsWith("."))
        .map(({ fileName }) => resolveImport(module, fileName))
        .filter((target): target is string => target !== undefined);
      return [module, targets];
    }),
  );
}

// Every circle of imports, each as the modules along it, found by a depth-first walk.
function importCircles(graph: Map<string, string[]>): string[][] {
  const circles: string[][] = [];
  const done = new Set<string>();
  const path: string[] = [];
  const visit = (module: string) => {
    const onPath = path.indexOf(module);
    if (onPath >= 0) {
      circles.push([...path.slice(onPath), module].map((step) => relative(SOURCE_DIR, step)));
      return;
    }
    if (done.has(module)) return;
    path.push(module);
    for (const target of graph.get(module) ?? []) visit(target);
    path.pop();
    done.add(module);
  };
  for (const module of graph.keys()) visit(module);
  return circles;
}

describe("the page's modules", () => {
  it("import one another without a circle", () => {
    const graph = importGraph(modulesUnder(SOURCE_DIR));
    // The walk would find nothing in a graph it failed to read.
    expect(graph.get(join(SOURCE_DIR, "views/MainView.tsx"))).toContain(join(SOURCE_DIR, "main/OverflowMenu.tsx"));
    expect(importCircles(graph)).toEqual([]);
  });
});
