// The page's lint: the recommended JavaScript and TypeScript rules and React's rules of hooks
// (effect dependencies included). `npm run lint` runs it; CI fails on any finding.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx,js,mjs}"],
    languageOptions: {
      globals: { ...globals.browser, ...globals.node },
    },
  },
  {
    // The shell's start scripts are each one function that the shell calls itself, as a script.
    files: ["bridge/shell-world.js", "bridge/page-transport.js"],
    languageOptions: { sourceType: "script" },
  },
  {
    // The tests and the bridge's loader reach into a script sandbox and the page from outside, where
    // values have no type to name.
    files: ["tests/**/*.ts", "bridge/load-bridge.ts", "**/*.test.ts"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
);
