import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { createServer, type IncomingHttpHeaders, type Server } from 'node:http'
import { join } from 'node:path'
import { artifacts, startWorld, type World } from './harness'

// Browser mode's secret and framing, seen from Chromium: another loopback server that the
// same browser visits (and that tries to frame our page) must learn nothing.
let w: World
let other: Server
let otherOrigin = ''
const seen: { url: string; headers: IncomingHttpHeaders }[] = []

type Api = Record<string, (...args: unknown[]) => Promise<unknown>>
// Runs in the page: the functions given to evaluate take nothing from this file.
type PageWindow = { desktopApi?: Api }

beforeAll(async () => {
  w = await startWorld()
  const ours = new URL(w.address).origin
  other = createServer((req, res) => {
    seen.push({ url: req.url ?? '', headers: req.headers })
    res.setHeader('Content-Type', 'text/html; charset=utf-8')
    res.end(
      req.url === '/frame'
        ? `<!doctype html><title>别人的页面</title><iframe id="ours" src="${ours}/"></iframe>`
        : '<!doctype html><title>别人的页面</title><p>另一个本机服务</p>',
    )
  })
  await new Promise<void>((r) => other.listen(0, '127.0.0.1', () => r()))
  otherOrigin = `http://127.0.0.1:${(other.address() as { port: number }).port}`
})

afterAll(async () => {
  await w?.stop()
  await new Promise((r) => other?.close(r))
})

describe('browser mode in Chromium', () => {
  it('keeps the page secret on its own origin and calls over a WebSocket', async () => {
    const { page, context } = w
    const sockets: string[] = []
    page.on('websocket', (ws) => sockets.push(ws.url()))
    const response = await page.goto(w.address)
    expect(response?.status()).toBe(200)
    await page.waitForSelector('[data-test="login-phone"]')
    await page.waitForURL((u) => !u.search.includes('launch'))
    const secret = await page.evaluate(() => sessionStorage.getItem('qa_session'))
    expect(secret).toMatch(/^[0-9a-f]{64}$/)
    expect(await context.cookies()).toEqual([])
    const version = await page.evaluate(() => (window as unknown as PageWindow).desktopApi!.get_app_version())
    expect(version).toMatchObject({ success: true })
    expect(sockets).toContain(`${new URL(w.address).origin.replace('http:', 'ws:')}/api/ws`)

    // The same browser session visits another loopback server.
    const tab = await context.newPage()
    await tab.goto(`${otherOrigin}/`)
    expect(await tab.evaluate(() => sessionStorage.length)).toBe(0)
    const code = new URL(w.address).searchParams.get('launch')!
    const everything = JSON.stringify(seen)
    expect(everything).not.toContain(secret)
    expect(everything).not.toContain(code)
    expect(seen.filter((r) => r.headers.cookie !== undefined)).toEqual([])
    await tab.close()
    // Nothing the front end does is refused by its own page's policy.
    expect(w.policyRefusals()).toEqual([])
  })

  it('opens nothing from a reused address, and a bare address calls nothing', async () => {
    const again = await w.context.newPage()
    const response = await again.goto(w.address)
    expect(response?.status()).toBe(403)
    expect(await again.textContent('body')).toContain('此地址已失效')
    await again.screenshot({ path: join(artifacts, 'browser-mode-spent-address.png') })
    expect(await again.evaluate(() => typeof (window as unknown as PageWindow).desktopApi)).toBe('undefined')
    await again.close()

    const bare = await w.context.newPage()
    await bare.goto(new URL(w.address).origin + '/')
    const outcome = await bare.evaluate(() =>
      (window as unknown as PageWindow)
        .desktopApi!.get_app_version()
        .then(
          () => 'answered',
          (e: Error) => e.message,
        ),
    )
    expect(outcome).toContain('拒绝访问')
    await bare.close()
  })

  it('is not shown inside another page', async () => {
    const framer = await w.context.newPage()
    const messages: string[] = []
    framer.on('console', (m) => messages.push(m.text()))
    await framer.goto(`${otherOrigin}/frame`)
    await framer.waitForLoadState('load')
    const frame = framer.frames().find((f) => f !== framer.mainFrame())
    expect(frame).toBeDefined()
    // Chromium puts its error page in place of ours.
    const rendered = await frame!.evaluate(() => document.querySelector('#app') !== null).catch(() => false)
    expect(rendered).toBe(false)
    expect(frame!.url()).not.toBe(new URL(w.address).origin + '/')
    await expect.poll(() => messages.some((m) => m.includes("frame-ancestors 'none'"))).toBe(true)
    await framer.close()
  })
})
