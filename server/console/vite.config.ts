/// <reference types="vitest/config" />
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { devMock } from '../../webui/dev-mock-plugin'

export default defineConfig(({ mode }) => ({
  // Served by the cloud server under /admin/; relative paths keep it movable.
  base: './',
  plugins: [vue(), ...(mode === 'mock' ? [devMock('dev-mock-admin-api')] : [])],
  build: { outDir: 'dist', emptyOutDir: true, chunkSizeWarningLimit: 600 },
  test: { environment: 'jsdom', include: ['src/**/*.test.ts'] },
}))
