// Starts the server (SQLite, HTTPS with a development CA, device binding by approval)
// with two console accounts, the Ark stand-in, and the desktop program in browser mode,
// bound to a user and waiting for approval. Chromium gets one context for the console
// and one for the desktop's page.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process'
import { randomBytes } from 'node:crypto'
import { cpSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core'

const consoleDir = resolve(dirname(fileURLToPath(import.meta.url)), '..')
const repo = resolve(consoleDir, '..', '..')
export const artifacts = join(consoleDir, 'e2e', 'artifacts')

export const PHONE = '13800000000'
export const DEVICE_NAME = '测试机'
export const ADMIN = { username: 'boss', password: 'boss password 1' }
export const VIEWER = { username: 'watcher', password: 'viewer password 1' }
const ARK_KEY = 'local-ark-key'
const START_WAIT_MS = 60_000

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

function binDir(): string {
  return resolve(repo, process.env.QA_BIN_DIR ?? 'build/release')
}

export function freePort(): Promise<number> {
  return new Promise((res, rej) => {
    const s = createServer()
    s.once('error', rej)
    s.listen(0, '127.0.0.1', () => {
      const port = (s.address() as { port: number }).port
      s.close(() => res(port))
    })
  })
}

interface Started {
  child: ChildProcess
  output: () => string
}

// Each child leads a process group of its own, so that a stop reaches what it started too.
function start(command: string, args: string[], env: NodeJS.ProcessEnv): Started {
  const child = spawn(command, args, { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] })
  let text = ''
  child.stdout!.setEncoding('utf8').on('data', (d: string) => (text += d))
  child.stderr!.setEncoding('utf8').on('data', (d: string) => (text += d))
  return { child, output: () => text }
}

// A command that runs to its end; the password goes in on standard input.
function run(command: string, args: string[], env: NodeJS.ProcessEnv, input = ''): { status: number; output: string } {
  const r = spawnSync(command, args, { env, input, encoding: 'utf8', timeout: START_WAIT_MS })
  return { status: r.status ?? -1, output: `${r.stdout}${r.stderr}` }
}

async function waitForLine(p: Started, pattern: RegExp, what: string): Promise<RegExpMatchArray> {
  const deadline = Date.now() + START_WAIT_MS
  for (;;) {
    const m = pattern.exec(p.output())
    if (m) return m
    if (p.child.exitCode !== null || Date.now() > deadline) throw new Error(`${what} did not start:\n${p.output()}`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

async function stopGroup(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null || child.pid === undefined) return
  const ended = new Promise<void>((r) => child.once('exit', () => r()))
  try {
    process.kill(-child.pid, 'SIGTERM')
  } catch {
    return
  }
  const late = setTimeout(() => {
    try {
      process.kill(-child.pid!, 'SIGKILL')
    } catch {
      /* already gone */
    }
  }, 15_000)
  await ended
  clearTimeout(late)
}

export async function startWorld(): Promise<World> {
  const bin = binDir()
  const program = join(bin, 'src', 'quindle_assistant')
  const server = join(bin, 'server', 'quindle_server')
  const ark = join(bin, 'tools', 'ark_standin')
  for (const f of [program, server, ark]) if (!existsSync(f)) throw new Error(`missing ${f}: build first (QA_BIN_DIR=${bin})`)
  const webuiDist = join(repo, 'webui', 'dist')
  const consoleDist = join(consoleDir, 'dist')
  for (const d of [webuiDist, consoleDist]) if (!existsSync(join(d, 'index.html'))) throw new Error(`missing ${d}: run npm run build first`)

  const work = mkdtempSync(join(tmpdir(), 'qa-console-e2e-'))
  const certs = join(work, 'certs')
  const db = join(work, 'server.db')
  const root = join(work, 'root')
  mkdirSync(join(root, 'assets'), { recursive: true })
  cpSync(webuiDist, join(root, 'webui', 'dist'), { recursive: true })
  writeFileSync(join(root, '.device_id'), randomBytes(16).toString('hex'))
  mkdirSync(join(work, 'home'))
  mkdirSync(artifacts, { recursive: true })
  const seed = {
    users: [{ phone: PHONE, name: '张三', position: '软件工程师', department: '研发部' }],
    global_settings: {
      // Long enough that the schedule adds no capture while the flows run.
      interval_sec: 3600,
      mouse_idle_cycles: 500,
      analysis_prompt: '请根据截图简要描述用户当前正在做什么，一到两句话。',
      ark_model: 'doubao-seed-2-0-mini-260215',
      ark_api_key: ARK_KEY,
      report_system_prompt: '',
    },
  }
  writeFileSync(join(work, 'seed.json'), JSON.stringify(seed, null, 2))

  const base: NodeJS.ProcessEnv = { PATH: process.env.PATH, HOME: join(work, 'home'), LANG: 'C.UTF-8', TZ: process.env.TZ }
  const children: ChildProcess[] = []
  let browser: Browser | null = null
  const stop = async () => {
    await browser?.close().catch(() => {})
    for (const c of children.reverse()) await stopGroup(c)
    if (!process.env.QA_E2E_KEEP) rmSync(work, { recursive: true, force: true })
  }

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
      ['serve', ...dbArgs, '--port', '0', '--cert-dir', certs, '--seed', join(work, 'seed.json'), '--device-binding', 'approval', '--console-dir', consoleDist],
      base,
    )
    children.push(cloud.child)
    const cloudUrl = (await waitForLine(cloud, /^listening (\S+)/m, 'quindle_server'))[1]
    const serverOrigin = new URL(cloudUrl).origin
    const arkRun = start(ark, ['--port', '0', '--cert-dir', certs, '--api-key', ARK_KEY], base)
    children.push(arkRun.child)
    const arkUrl = (await waitForLine(arkRun, /^listening (\S+)/m, 'ark_standin'))[1]

    const desktopEnv = {
      ...base,
      DISPLAY: '',
      WEXMOOR_PROJECT_ROOT: root,
      WEXMOOR_CA_BUNDLE: join(certs, 'ca.pem'),
      WEXMOOR_CLOUD_API_BASE: cloudUrl,
      WEXMOOR_ARK_ENDPOINT: arkUrl,
    }
    // The user signs in and asks to bind this machine: the binding waits for an administrator.
    const login = run(program, ['account', 'login', PHONE], desktopEnv)
    if (login.status !== 0) throw new Error(`account login failed:\n${login.output}`)
    const bind = run(program, ['account', 'bind', DEVICE_NAME], desktopEnv)
    if (!bind.output.includes('等待管理员批准')) throw new Error(`account bind did not wait for approval:\n${bind.output}`)

    const port = await freePort()
    const desktop = start(join(repo, 'scripts', 'with-display'), [program, '--browser', '--port', String(port), '--no-open'], desktopEnv)
    children.push(desktop.child)
    const desktopAddress = (await waitForLine(desktop, /浏览器模式已启动：(http:\/\/127\.0\.0\.1:\d+\/\?launch=[0-9a-f]+)/, 'quindle_assistant --browser'))[1]

    browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] })
    // The development CA is not the system's: this context takes the server's certificate.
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
