import { defineConfig } from 'vitest/config'

// The end-to-end run: the real program in browser mode with both stand-ins, driven through
// the system's Chromium. One program for the whole file; the flows run in order. Its
// limits stretch with the test time factor of a busy machine, as the C++ suite's do.
const scale = Math.max(1, Number(process.env.QA_TEST_TIME_SCALE) || 1)

export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.test.ts'],
    fileParallelism: false,
    testTimeout: 120_000 * scale,
    hookTimeout: 180_000 * scale,
  },
})
