// What the end-to-end harnesses of the front end and of the console share: the built
// programs, children that each lead a process group, the lines they print once up, and
// the desktop program's source-run folder and environment. Node's own modules only, so
// that either project can import it.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process'
import { randomBytes } from 'node:crypto'
import { cpSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..')
export const webuiDist = join(repo, 'webui', 'dist')
export const START_WAIT_MS = 60_000 * Math.max(1, Number(process.env.QA_TEST_TIME_SCALE) || 1)
export const ARK_KEY = 'local-ark-key'

export interface Programs {
  program: string
  server: string
  ark: string
}

// The build that QA_BIN_DIR names; throws when a program or a built front end is missing.
export function programs(dists: string[]): Programs {
  const bin = resolve(repo, process.env.QA_BIN_DIR ?? 'build/release')
  const found = {
    program: join(bin, 'src', 'quindle_assistant'),
    server: join(bin, 'server', 'quindle_server'),
    ark: join(bin, 'tools', 'ark_standin'),
  }
  for (const f of Object.values(found)) {
    if (!existsSync(f)) throw new Error(`missing ${f}: build the program first (QA_BIN_DIR=${bin})`)
  }
  for (const d of dists) if (!existsSync(join(d, 'index.html'))) throw new Error(`missing ${d}: run npm run build first`)
  return found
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

export interface Started {
  child: ChildProcess
  output: () => string
}

// Each child leads a process group of its own, so that a stop reaches what it started too
// (the private X server of scripts/with-display).
export function start(command: string, args: string[], env: NodeJS.ProcessEnv): Started {
  const child = spawn(command, args, { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] })
  let text = ''
  child.stdout!.setEncoding('utf8').on('data', (d: string) => (text += d))
  child.stderr!.setEncoding('utf8').on('data', (d: string) => (text += d))
  return { child, output: () => text }
}

// A command that runs to its end; input (a password) goes in on standard input.
export function run(command: string, args: string[], env: NodeJS.ProcessEnv, input = ''): { status: number; output: string } {
  const r = spawnSync(command, args, { env, input, encoding: 'utf8', timeout: START_WAIT_MS })
  return { status: r.status ?? -1, output: `${r.stdout}${r.stderr}` }
}

export async function waitForLine(p: Started, pattern: RegExp, what: string): Promise<RegExpMatchArray> {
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

export async function stopGroup(child: ChildProcess): Promise<void> {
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

// The children started so far, stopped last first.
export class Children {
  private readonly all: ChildProcess[] = []

  // Started and, for a service, the address of its "listening" line.
  add(p: Started): Started {
    this.all.push(p.child)
    return p
  }
  async listening(p: Started, what: string): Promise<string> {
    return (await waitForLine(this.add(p), /^listening (\S+)/m, what))[1]
  }
  async stopAll(): Promise<void> {
    for (const c of this.all.splice(0).reverse()) await stopGroup(c)
  }
}

// One run's temporary folder: the desktop program's source-run root (a source run keeps
// its data in its project folder, with the built front end in it), its home, the
// service's seed, and what to stop when the run ends. The folder goes too, unless
// QA_E2E_KEEP is set.
export class Workspace {
  readonly work: string
  readonly certs: string
  readonly root: string
  readonly deviceId = randomBytes(16).toString('hex')
  readonly seedFile: string
  readonly base: NodeJS.ProcessEnv
  readonly children = new Children()
  browser: { close(): Promise<void> } | null = null

  constructor(prefix: string, artifacts: string, seed: (deviceId: string) => object) {
    this.work = mkdtempSync(join(tmpdir(), prefix))
    this.certs = join(this.work, 'certs')
    this.root = join(this.work, 'root')
    mkdirSync(join(this.root, 'assets'), { recursive: true })
    cpSync(webuiDist, join(this.root, 'webui', 'dist'), { recursive: true })
    writeFileSync(join(this.root, '.device_id'), this.deviceId)
    mkdirSync(join(this.work, 'home'))
    mkdirSync(artifacts, { recursive: true })
    this.seedFile = join(this.work, 'seed.json')
    writeFileSync(this.seedFile, JSON.stringify(seed(this.deviceId), null, 2))
    this.base = { PATH: process.env.PATH, HOME: join(this.work, 'home'), LANG: 'C.UTF-8', TZ: process.env.TZ }
  }

  async stop(): Promise<void> {
    await this.browser?.close().catch(() => {})
    await this.children.stopAll()
    if (!process.env.QA_E2E_KEEP) rmSync(this.work, { recursive: true, force: true })
  }

  // The desktop program's environment against the services at cloudUrl and arkUrl.
  desktopEnv(cloudUrl: string, arkUrl: string): NodeJS.ProcessEnv {
    return {
      ...this.base,
      DISPLAY: '',
      WEXMOOR_PROJECT_ROOT: this.root,
      WEXMOOR_CA_BUNDLE: join(this.certs, 'ca.pem'),
      WEXMOOR_CLOUD_API_BASE: cloudUrl,
      WEXMOOR_ARK_ENDPOINT: arkUrl,
    }
  }

  // The Ark stand-in on a port of its own; its address.
  startArk(ark: string): Promise<string> {
    return this.children.listening(start(ark, ['--port', '0', '--cert-dir', this.certs, '--api-key', ARK_KEY], this.base), 'ark_standin')
  }
}

// The seed's settings for every user.
export const seedGlobalSettings = {
  // Long enough that the schedule adds no capture while the flows run.
  interval_sec: 3600,
  mouse_idle_cycles: 500,
  analysis_prompt: '请根据截图简要描述用户当前正在做什么，一到两句话。',
  ark_model: 'doubao-seed-2-0-mini-260215',
  ark_api_key: ARK_KEY,
  report_system_prompt: '',
}

// The program in browser mode under its own X server, and the address it prints.
export async function startBrowserMode(children: Children, program: string, env: NodeJS.ProcessEnv): Promise<{ run: Started; address: string }> {
  const port = await freePort()
  const p = children.add(start(join(repo, 'scripts', 'with-display'), [program, '--browser', '--port', String(port), '--no-open'], env))
  const address = (await waitForLine(p, /浏览器模式已启动：(http:\/\/127\.0\.0\.1:\d+\/\?launch=[0-9a-f]+)/, 'quindle_assistant --browser'))[1]
  return { run: p, address }
}
