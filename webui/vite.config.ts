/// <reference types="vitest/config" />
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { devMock } from './dev-mock-plugin'

export default defineConfig(({ mode }) => ({
  base: './',
  plugins: [vue(), ...(mode === 'mock' ? [devMock('dev-mock-desktop-api')] : [])],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The lazily loaded PDF and chart libraries are big on their own; the first screen is measured separately.
    chunkSizeWarningLimit: 600,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts'],
  },
}))
