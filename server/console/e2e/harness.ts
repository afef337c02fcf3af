// Starts the server (SQLite, HTTPS with a development CA, device binding by approval)
// with two console accounts, the Ark stand-in, and the desktop program in browser mode,
// bound to a user and waiting for approval. Chromium gets one context for the console
// and one for the desktop's page.
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core'
import { Workspace, freePort, programs, run, seedGlobalSettings, start, startBrowserMode, webuiDist } from '../../../webui/e2e/processes'

const consoleDir = resolve(dirname(fileURLToPath(import.meta.url)), '..')
export const artifacts = join(consoleDir, 'e2e', 'artifacts')

export const PHONE = '13800000000'
export const DEVICE_NAME = '测试机'
export const ADMIN = { username: 'boss', password: 'boss password 1' }
export const VIEWER = { username: 'watcher', password: 'viewer password 1' }

export interface World {
  /** The console's origin, https://127.0.0.1:PORT */
  serverOrigin: string
  consolePage: Page
  consoleContext: BrowserContext
  desktopPage: Page
  desktopAddress: string
  browser: Browser
  serverOutput: () => string
  programOutput: () => string
  shot(page: Page, name: string): Promise<void>
  stop(): Promise<void>
}

// The console test picks a port of its own for a second program.
export { freePort }

export async function startWorld(): Promise<World> {
  const consoleDist = join(consoleDir, 'dist')
  const { program, server, ark } = programs([webuiDist, consoleDist])
  const ws = new Workspace('qa-console-e2e-', artifacts, () => ({
    users: [{ phone: PHONE, name: '张三', position: '软件工程师', department: '研发部' }],
    global_settings: seedGlobalSettings,
  }))
  const { certs, base, children } = ws
  const db = join(ws.work, 'server.db')
  const stop = () => ws.stop()

  try {
    const dbArgs = ['--db', db]
    for (const [step, r] of [
      ['migrate', run(server, ['migrate', ...dbArgs], base)],
      ['admin add', run(server, ['admin', 'add', ADMIN.username, ...dbArgs], base, `${ADMIN.password}\n`)],
      ['admin add --role viewer', run(server, ['admin', 'add', VIEWER.username, '--role', 'viewer', ...dbArgs], base, `${VIEWER.password}\n`)],
    ] as const) {
      if (r.status !== 0) throw new Error(`quindle_server ${step} failed:\n${r.output}`)
    }
    const cloud = start(
      server,
      ['serve', ...dbArgs, '--port', '0', '--cert-dir', certs, '--seed', ws.seedFile, '--device-binding', 'approval', '--console-dir', consoleDist],
      base,
    )
    const cloudUrl = await children.listening(cloud, 'quindle_server')
    const serverOrigin = new URL(cloudUrl).origin
    const arkUrl = await ws.startArk(ark)

    const env = ws.desktopEnv(cloudUrl, arkUrl)
    // The user signs in and asks to bind this machine: the binding waits for an administrator.
    const login = run(program, ['account', 'login', PHONE], env)
    if (login.status !== 0) throw new Error(`account login failed:\n${login.output}`)
    const bind = run(program, ['account', 'bind', DEVICE_NAME], env)
    if (!bind.output.includes('等待管理员批准')) throw new Error(`account bind did not wait for approval:\n${bind.output}`)

    const { run: desktop, address: desktopAddress } = await startBrowserMode(children, program, env)

    const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] })
    // The development CA is not the system's: this context takes the server's certificate.
    ws.browser = browser
    const consoleContext = await browser.newContext({ viewport: { width: 1344, height: 800 }, locale: 'zh-CN', ignoreHTTPSErrors: true })
    const desktopContext = await browser.newContext({ viewport: { width: 1344, height: 756 }, locale: 'zh-CN' })
    const consolePage = await consoleContext.newPage()
    const desktopPage = await desktopContext.newPage()
    return {
      serverOrigin,
      consolePage,
      consoleContext,
      desktopPage,
      desktopAddress,
      browser,
      serverOutput: cloud.output,
      programOutput: desktop.output,
      shot: async (page, name) => {
        // Drawers and messages slide in: let their transitions end first.
        await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => undefined))))
        await page.screenshot({ path: join(artifacts, `${name}.png`), fullPage: true })
      },
      stop,
    }
  } catch (e) {
    await stop()
    throw e
  }
}
