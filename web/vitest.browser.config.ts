import { defineConfig } from "vitest/config";

// Drives Debian's chromium through playwright-core against the built page.
export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    testTimeout: 30_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
