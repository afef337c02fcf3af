/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite'
import vue from '@vitejs/plugin-vue'

// `npm run dev:mock` answers the API inside the page; nothing of the mock reaches a build.
function devMock(): Plugin {
  return {
    name: 'dev-mock-admin-api',
    apply: 'serve',
    transformIndexHtml: {
      order: 'pre',
      handler: () => [{ tag: 'script', attrs: { type: 'module', src: '/src/mock/install.ts' }, injectTo: 'head-prepend' }],
    },
  }
}

export default defineConfig(({ mode }) => ({
  // Served by the cloud server under /admin/; relative paths keep it movable.
  base: './',
  plugins: [vue(), ...(mode === 'mock' ? [devMock()] : [])],
  build: { outDir: 'dist', emptyOutDir: true, chunkSizeWarningLimit: 600 },
  test: { environment: 'jsdom', include: ['src/**/*.test.ts'] },
}))
