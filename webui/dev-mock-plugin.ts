// `npm run dev:mock` puts a stand-in of the page's API (src/mock/install.ts) into the
// page. A dev-server plugin only: nothing of the mock reaches a build. Shared with the
// console's config, so it names no package: the shape is the one Vite takes.
export function devMock(name: string) {
  return {
    name,
    apply: 'serve' as const,
    transformIndexHtml: {
      order: 'pre' as const,
      handler: () => [{ tag: 'script', attrs: { type: 'module', src: '/src/mock/install.ts' }, injectTo: 'head-prepend' as const }],
    },
  }
}
