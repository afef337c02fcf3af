/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite'
import vue from '@vitejs/plugin-vue'

// `npm run dev:mock` puts a stand-in window.desktopApi into the page. It is a dev-server
// plugin only: nothing of the mock reaches a build.
function devMock(): Plugin {
  return {
    name: 'dev-mock-desktop-api',
    apply: 'serve',
    transformIndexHtml: {
      order: 'pre',
      handler: () => [{ tag: 'script', attrs: { type: 'module', src: '/src/mock/install.ts' }, injectTo: 'head-prepend' }],
    },
  }
}

export default defineConfig(({ mode }) => ({
  base: './',
  plugins: [vue(), ...(mode === 'mock' ? [devMock()] : [])],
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
