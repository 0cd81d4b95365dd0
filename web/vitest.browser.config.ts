import { defineConfig } from "vitest/config";

// Drives Debian's chromium through playwright-core against the built page.
export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    // Guards against a test that hangs, not measures: a busy two-core machine takes many times an
    // idle one's time.
    testTimeout: 90_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
