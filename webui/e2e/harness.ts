// Starts the cloud and Ark stand-ins and the program in browser mode in a folder of their
// own, and opens the address the program prints in Debian's Chromium.
import { spawn, type ChildProcess } from 'node:child_process'
import { randomBytes } from 'node:crypto'
import { cpSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core'

const webui = resolve(dirname(fileURLToPath(import.meta.url)), '..')
const repo = resolve(webui, '..')
export const artifacts = join(webui, 'e2e', 'artifacts')

export const SEEDED_PHONE = '13800000000'
const ARK_KEY = 'local-ark-key'
const START_WAIT_MS = 60_000

export interface World {
  page: Page
  context: BrowserContext
  address: string
  program: ChildProcess
  programOutput: () => string
  /** Keeps a screenshot of the current screen as a test artefact. */
  shot(name: string): Promise<void>
  stop(): Promise<void>
}

function binDir(): string {
  return resolve(repo, process.env.QA_BIN_DIR ?? 'build/release')
}

function freePort(): Promise<number> {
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

// Each child leads a process group of its own, so that a stop reaches what it started too
// (the private X server of scripts/with-display).
function start(command: string, args: string[], env: NodeJS.ProcessEnv): Started {
  const child = spawn(command, args, { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] })
  let text = ''
  child.stdout!.setEncoding('utf8').on('data', (d: string) => (text += d))
  child.stderr!.setEncoding('utf8').on('data', (d: string) => (text += d))
  return { child, output: () => text }
}

async function waitForLine(p: Started, pattern: RegExp, what: string): Promise<RegExpMatchArray> {
  const deadline = Date.now() + START_WAIT_MS
  for (;;) {
    const m = pattern.exec(p.output())
    if (m) return m
    if (p.child.exitCode !== null || Date.now() > deadline) {
      throw new Error(`${what} did not start:\n${p.output()}`)
    }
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
  for (const f of [program, server, join(bin, 'tools', 'ark_standin')]) {
    if (!existsSync(f)) throw new Error(`missing ${f}: build the program first (QA_BIN_DIR=${bin})`)
  }
  if (!existsSync(join(webui, 'dist', 'index.html'))) throw new Error('missing webui/dist: run npm run build first')

  const work = mkdtempSync(join(tmpdir(), 'qa-e2e-'))
  const certs = join(work, 'certs')
  // A source run keeps its data in its project folder: the program sees this folder as one,
  // with the built front end in it.
  const root = join(work, 'root')
  mkdirSync(join(root, 'assets'), { recursive: true })
  cpSync(join(webui, 'dist'), join(root, 'webui', 'dist'), { recursive: true })
  const deviceId = randomBytes(16).toString('hex')
  writeFileSync(join(root, '.device_id'), deviceId)
  mkdirSync(join(work, 'home'))
  mkdirSync(artifacts, { recursive: true })

  const seed = {
    users: [{ phone: SEEDED_PHONE, name: '张三', position: '软件工程师', department: '研发部' }],
    devices: [{ phone: SEEDED_PHONE, device_id: deviceId, device_name: '测试机', device_type: 'Linux' }],
    global_settings: {
      // Long enough that the schedule adds no capture while the flows run.
      interval_sec: 3600,
      mouse_idle_cycles: 500,
      analysis_prompt: '请根据截图简要描述用户当前正在做什么，一到两句话。',
      ark_model: 'doubao-seed-2-0-mini-260215',
      ark_api_key: ARK_KEY,
      report_system_prompt: '',
    },
    update: { platform: 'windows', version: '1.2.2', update_type: 'optional', release_notes: '本地测试用的更新包', content: 'local stand-in installer\n' },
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
    const cloud = start(server, ['serve', '--migrate', '--port', '0', '--cert-dir', certs, '--db', join(work, 'cloud.db'), '--seed', join(work, 'seed.json')], base)
    children.push(cloud.child)
    const cloudUrl = (await waitForLine(cloud, /^listening (\S+)/m, 'quindle_server'))[1]
    const ark = start(join(bin, 'tools', 'ark_standin'), ['--port', '0', '--cert-dir', certs, '--api-key', ARK_KEY], base)
    children.push(ark.child)
    const arkUrl = (await waitForLine(ark, /^listening (\S+)/m, 'ark_standin'))[1]

    const port = await freePort()
    const run = start(join(repo, 'scripts', 'with-display'), [program, '--browser', '--port', String(port), '--no-open'], {
      ...base,
      DISPLAY: '',
      WEXMOOR_PROJECT_ROOT: root,
      WEXMOOR_CA_BUNDLE: join(certs, 'ca.pem'),
      WEXMOOR_CLOUD_API_BASE: cloudUrl,
      WEXMOOR_ARK_ENDPOINT: arkUrl,
    })
    children.push(run.child)
    const address = (await waitForLine(run, /浏览器模式已启动：(http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/, 'quindle_assistant --browser'))[1]

    browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] })
    const context = await browser.newContext({ viewport: { width: 1344, height: 756 }, locale: 'zh-CN', acceptDownloads: true })
    const page = await context.newPage()
    return {
      page,
      context,
      address,
      program: run.child,
      programOutput: run.output,
      shot: async (name) => {
        // Drawers and messages slide in: let their transitions end first.
        await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => undefined))))
        await page.screenshot({ path: join(artifacts, `${name}.png`) })
      },
      stop,
    }
  } catch (e) {
    await stop()
    throw e
  }
}
