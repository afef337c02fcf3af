// Starts the cloud and Ark stand-ins and the program in browser mode in a folder of their
// own, and opens the address the program prints in Debian's Chromium.
import type { ChildProcess } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { request } from 'node:https'
import { join } from 'node:path'
import { chromium, type BrowserContext, type Page } from 'playwright-core'
import { Workspace, programs, repo, seedGlobalSettings, start, startBrowserMode, stopGroup, webuiDist } from './processes'

export const artifacts = join(repo, 'webui', 'e2e', 'artifacts')

export const SEEDED_PHONE = '13800000000'

export interface World {
  page: Page
  context: BrowserContext
  address: string
  program: ChildProcess
  programOutput: () => string
  /** What the page's Content-Security-Policy refused so far, as Chromium reported it. */
  policyRefusals: () => string[]
  /** Keeps a screenshot of the current screen as a test artefact. */
  shot(name: string): Promise<void>
  /** The device the program runs as, for records written straight to the cloud. */
  deviceId: string
  /** POSTs a JSON body to the cloud stand-in (path such as "/save_log.php"). */
  cloudPost(path: string, body: unknown): Promise<unknown>
  /** Stops the cloud stand-in, as if the network had gone. */
  stopCloud(): Promise<void>
  stop(): Promise<void>
}

export async function startWorld(): Promise<World> {
  const { program, server, ark } = programs([webuiDist])
  const ws = new Workspace('qa-e2e-', artifacts, (deviceId) => ({
    users: [{ phone: SEEDED_PHONE, name: '张三', position: '软件工程师', department: '研发部' }],
    devices: [{ phone: SEEDED_PHONE, device_id: deviceId, device_name: '测试机', device_type: 'Linux' }],
    global_settings: seedGlobalSettings,
    update: { platform: 'windows', version: '1.2.2', update_type: 'optional', release_notes: '本地测试用的更新包', content: 'local stand-in installer\n' },
  }))
  const { certs, base, children } = ws
  const stop = () => ws.stop()

  try {
    const cloud = start(server, ['serve', '--migrate', '--port', '0', '--cert-dir', certs, '--db', join(ws.work, 'cloud.db'), '--seed', ws.seedFile], base)
    const cloudUrl = await children.listening(cloud, 'quindle_server')
    const ca = readFileSync(join(certs, 'ca.pem'))
    const cloudPost = (path: string, body: unknown) =>
      new Promise<unknown>((res, rej) => {
        const data = Buffer.from(JSON.stringify(body))
        const req = request(`${cloudUrl}${path}`, { method: 'POST', ca, headers: { 'content-type': 'application/json', 'content-length': data.length } }, (r) => {
          let text = ''
          r.setEncoding('utf8').on('data', (d: string) => (text += d))
          r.on('end', () => (r.statusCode === 200 ? res(JSON.parse(text)) : rej(new Error(`${path}: ${r.statusCode} ${text}`))))
        })
        req.on('error', rej)
        req.end(data)
      })
    const arkUrl = await ws.startArk(ark)
    const { run, address } = await startBrowserMode(children, program, ws.desktopEnv(cloudUrl, arkUrl))

    const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] })
    ws.browser = browser
    const context = await browser.newContext({ viewport: { width: 1344, height: 756 }, locale: 'zh-CN', acceptDownloads: true })
    const page = await context.newPage()
    const refusals: string[] = []
    page.on('console', (m) => {
      if (m.type() === 'error' && /Content Security Policy/i.test(m.text())) refusals.push(m.text())
    })
    return {
      page,
      context,
      address,
      program: run.child,
      programOutput: run.output,
      policyRefusals: () => [...refusals],
      shot: async (name) => {
        // Drawers and messages slide in: let their transitions end first.
        await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => undefined))))
        await page.screenshot({ path: join(artifacts, `${name}.png`) })
      },
      stop,
      deviceId: ws.deviceId,
      cloudPost,
      stopCloud: () => stopGroup(cloud.child),
    }
  } catch (e) {
    await stop()
    throw e
  }
}
