import { defineConfig } from "vite";

// The shell serves the build output under fixed names (the keys of its embedded asset table), so the
// names are set here instead of taken from content hashes. scripts/check-dist.mjs checks the result.
const SCRIPT_NAME = "assets/index-B9ALSfUC.js";
const STYLESHEET_NAME = "assets/index-Bw72MzuP.css";
const CHARACTER_NAME = "assets/vorn-character-DoFEy2VD.png";

function fixedAssetName(names: readonly string[]): string {
  if (names.some((name) => name.endsWith(".css"))) {
    return STYLESHEET_NAME;
  }
  if (names.some((name) => name.endsWith("vorn-character.png"))) {
    return CHARACTER_NAME;
  }
  throw new Error(`unexpected asset in the page build: ${names.join(", ")}`);
}

export default defineConfig({
  base: "/",
  publicDir: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: process.env.TAVRA_WEB_OUT_DIR ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    cssCodeSplit: false,
    sourcemap: false,
    target: "es2022",
    rolldownOptions: {
      // lucide-react marks its modules "use client" for server rendering, which this page has not.
      onwarn(warning, warn) {
        if (warning.code !== "MODULE_LEVEL_DIRECTIVE") {
          warn(warning);
        }
      },
      output: {
        entryFileNames: SCRIPT_NAME,
        chunkFileNames: SCRIPT_NAME,
        assetFileNames: (asset) => fixedAssetName(asset.names),
      },
    },
  },
});
