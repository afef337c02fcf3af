import { defineConfig } from 'vitest/config'

// The end-to-end run: the real server (SQLite) with its console, the real desktop program
// in browser mode against it, both driven through the system's Chromium. One world for
// the whole file; the flows run in order.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.test.ts'],
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 180_000,
  },
})
