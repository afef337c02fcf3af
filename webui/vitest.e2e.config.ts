import { defineConfig } from 'vitest/config'

// The end-to-end run: the real program in browser mode with both stand-ins, driven through
// the system's Chromium. One program for the whole file; the flows run in order.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.test.ts'],
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 180_000,
  },
})
