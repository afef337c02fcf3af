// The administrator's flows in Chromium against the real server and the real desktop
// program: approval, central settings, an update, the viewer's limits, and a forged
// request from another origin.
import { createServer, type Server } from 'node:http'
import { request } from 'node:https'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { ADMIN, DEVICE_NAME, VIEWER, freePort, startWorld, type World } from './harness'

let w: World

beforeAll(async () => {
  w = await startWorld()
})

afterAll(async () => {
  await w?.stop()
})

async function signIn(page: Page, who: { username: string; password: string }) {
  await page.goto(`${w.serverOrigin}/admin/#/login`)
  await page.fill('[data-test="username"]', who.username)
  await page.fill('[data-test="password"]', who.password)
  await page.click('[data-test="login"]')
  await page.waitForSelector('[data-test="users-table"]')
}

async function signOut(page: Page) {
  await page.click('[data-test="logout"]')
  await page.waitForSelector('[data-test="login"]')
}

// What the console's API says right now, through the signed-in page.
async function apiGet<T>(page: Page, path: string): Promise<T> {
  return page.evaluate(async (p) => (await (await fetch(`api/${p}`)).json()).data, path)
}

// On a time-out the screen and the program's last lines go with the failure.
async function waitOrShow(page: Page, selector: string, name: string) {
  try {
    await page.waitForSelector(selector)
  } catch (e) {
    await w.shot(page, name)
    throw new Error(`${String(e)}\nat ${page.url()}\n${w.programOutput().slice(-2000)}`)
  }
}

async function open(page: Page, nav: string, ready: string) {
  await page.click(`[data-test="nav-${nav}"]`)
  await page.waitForSelector(ready)
}

describe('the administrator\'s console', () => {
  it('signs an administrator in, who approves the waiting device, which then records', async () => {
    const page = w.consolePage
    await page.goto(`${w.serverOrigin}/admin/`)
    await page.waitForSelector('[data-test="login"]')
    await w.shot(page, 'console-login')
    await page.fill('[data-test="username"]', ADMIN.username)
    await page.fill('[data-test="password"]', 'not the password')
    await page.click('[data-test="login"]')
    await expect.poll(() => page.textContent('[data-test="error-message"]')).toBe('用户名或密码错误')
    await signIn(page, ADMIN)
    await w.shot(page, 'console-users')

    await page.click('#tab-pending')
    const waiting = page.locator('[data-test="pending-table"] .el-table__row', { hasText: DEVICE_NAME })
    await waiting.waitFor()
    await w.shot(page, 'console-pending')
    await waiting.locator('[data-test="approve"]').click()
    await expect.poll(() => waiting.count()).toBe(0)

    // The desktop's settings fetch retries until the binding is approved, then it records.
    // Opened before that, its page would ask to bind the device.
    await expect.poll(() => w.programOutput(), { timeout: 60_000 }).toContain('云端配置已就绪')
    const desk = w.desktopPage
    await desk.goto(w.desktopAddress)
    await waitOrShow(desk, '[data-test="run-state"]', 'desktop-not-ready')
    await expect.poll(() => desk.textContent('[data-test="run-state"]'), { timeout: 60_000 }).toBe('记录中')
    await w.shot(desk, 'desktop-approved')
  })

  it('changes the interval, and the desktop takes it at its next settings fetch', async () => {
    const page = w.consolePage
    await open(page, 'settings', '[data-test="interval"]')
    await expect.poll(() => page.textContent('[data-test="key-masked"]')).toBe('loca********-key')
    const interval = page.locator('[data-test="interval"] input')
    await interval.fill('45')
    await interval.blur()
    await expect.poll(() => page.textContent('[data-test="preview"]')).toContain('45 秒')
    await w.shot(page, 'console-settings')
    await page.click('[data-test="save-settings"]')
    await page.waitForSelector('.el-message--success')
    expect((await apiGet<{ settings: { interval_sec: number } }>(page, 'settings')).settings.interval_sec).toBe(45)

    // A capture tick fetches the settings first.
    const desk = w.desktopPage
    await desk.click('[data-test="capture-now"]')
    await desk.click('a[href="#/settings"]')
    await expect
      .poll(
        async () => {
          await desk.click('a[href="#/dashboard"]')
          await desk.click('a[href="#/settings"]')
          return desk.textContent('body')
        },
        { timeout: 60_000 },
      )
      .toContain('45 秒')
    await w.shot(desk, 'desktop-settings-after-change')
  })

  it('publishes an update, which the desktop then offers', async () => {
    const page = w.consolePage
    await open(page, 'updates', '[data-test="publish"]')
    await page.fill('[data-test="version"]', '1.3.0')
    await page.click('[data-test="forced"]')
    const installer = Buffer.from('MZ pretend installer of 1.3.0\n')
    await page.setInputFiles('[data-test="installer"]', { name: 'orvessa-setup-1.3.0.exe', mimeType: 'application/octet-stream', buffer: installer })
    await page.click('[data-test="publish"]')
    const { createHash } = await import('node:crypto')
    const digest = createHash('sha256').update(installer).digest('hex')
    await expect.poll(() => page.textContent('[data-test="published-hash"]')).toBe(digest)
    expect(await page.textContent('[data-test="published"]')).toContain('与本地计算一致')
    await w.shot(page, 'console-updates')

    const desk = w.desktopPage
    await desk.click('a[href="#/updates"]')
    await desk.click('[data-test="check-update"]')
    await desk.waitForSelector('[data-test="update-result"]')
    expect(await desk.textContent('[data-test="update-result"]')).toContain('发现新版本 1.3.0')
    await w.shot(desk, 'desktop-update-offered')
  })

  it('shows the device status, the team and the audit log', async () => {
    const page = w.consolePage
    await open(page, 'devices', '[data-test="devices-table"] .el-table__row')
    const row = page.locator('[data-test="devices-table"] .el-table__row', { hasText: DEVICE_NAME })
    await expect.poll(() => row.textContent()).toContain('在线')
    await w.shot(page, 'console-devices')
    await open(page, 'team', '[data-test="activity-chart"]')
    await page.waitForSelector('[data-test="records"], .el-empty')
    await w.shot(page, 'console-team')
    await open(page, 'audit', '[data-test="audit-table"] .el-table__row')
    const text = await page.textContent('[data-test="audit-table"]')
    for (const action of ['批准绑定', '修改统一配置', '发布版本', '登录失败']) expect(text).toContain(action)
    await w.shot(page, 'console-audit')
  })

  it('refuses a viewer every change', async () => {
    const page = w.consolePage
    const before = (await apiGet<{ total: number }>(page, 'audit?limit=1')).total
    await signOut(page)
    await signIn(page, VIEWER)
    for (const control of ['add-user', 'import-users', 'user-toggle']) {
      expect(await page.locator(`[data-test="${control}"]`).first().isDisabled(), control).toBe(true)
    }
    await open(page, 'settings', '[data-test="save-settings"]')
    expect(await page.locator('[data-test="save-settings"]').isDisabled()).toBe(true)
    await w.shot(page, 'console-viewer-settings')
    // Past the page: every change the API has, sent with the viewer's own session and token.
    const answers = await page.evaluate(async () => {
      const session = (await (await fetch('api/session')).json()).data
      const send = async (path: string, body: BodyInit, json: boolean) => {
        const headers: Record<string, string> = { 'X-CSRF-Token': session.csrf_token }
        if (json) headers['Content-Type'] = 'application/json'
        const r = await fetch(`api/${path}`, { method: 'POST', headers, body })
        return { path, status: r.status, message: (await r.json()).message }
      }
      const form = new FormData()
      form.set('platform', 'windows')
      form.set('version', '9.9.9')
      form.set('file', new Blob(['x']), 'x.exe')
      const ref = JSON.stringify({ phone: '13800000000', device_id: '0'.repeat(32), disabled: true, users: [], name: '李四' })
      const out = []
      for (const path of ['users/add', 'users/import', 'users/disable', 'devices/approve', 'devices/reject', 'devices/unbind', 'settings'])
        out.push(await send(path, ref, true))
      out.push(await send('updates/publish', form, false))
      return out
    })
    for (const a of answers) expect(a, a.path).toMatchObject({ status: 403, message: '只读账号不能修改' })
    await signOut(page)
    await signIn(page, ADMIN)
    // Only the two sign-ins and the two sign-outs were logged: nothing was changed.
    const log = await apiGet<{ total: number; items: { action: string }[] }>(page, 'audit?limit=4')
    expect(log.total - before).toBe(4)
    expect(log.items.map((e) => e.action).sort()).toEqual(['console_login', 'console_login', 'console_logout', 'console_logout'])
  })

  it('refuses a forged change from another origin', async () => {
    const page = w.consolePage
    const interval = async () => (await apiGet<{ settings: { interval_sec: number } }>(page, 'settings')).settings.interval_sec
    expect(await interval()).toBe(45)
    // A page on another origin of the same machine posts to the console in the signed-in browser.
    const port = await freePort()
    const target = `${w.serverOrigin}/admin/api/settings`
    const evil: Server = createServer((_req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
      res.end(`<!doctype html><body>
        <form id="f" method="POST" action="${target}" enctype="text/plain">
          <input name='{"interval_sec":10,"mouse_idle_cycles":1,"ark_model":"doubao-seed-2-0-mini-260215","x":"' value='"}'>
        </form>
        <script>
          fetch(${JSON.stringify(target)}, { method: 'POST', mode: 'no-cors', credentials: 'include', headers: { 'Content-Type': 'text/plain' }, body: '{"interval_sec":11}' })
            .finally(() => document.getElementById('f').submit())
        </script></body>`)
    })
    await new Promise<void>((r) => evil.listen(port, '127.0.0.1', () => r()))
    try {
      const attacker = await w.consoleContext.newPage()
      const posted = attacker.waitForResponse((r) => r.url() === target && r.request().method() === 'POST')
      await attacker.goto(`http://127.0.0.1:${port}/`)
      const answer = await posted
      expect(answer.status()).toBe(403)
      await attacker.waitForURL(target)
      await attacker.waitForLoadState()
      await w.shot(attacker, 'csrf-refused')
      await attacker.close()
    } finally {
      evil.close()
    }
    // Even with the session cookie and the right token, a foreign Origin is refused.
    const cookie = (await w.consoleContext.cookies(w.serverOrigin)).find((c) => c.name.endsWith('qa_console'))!
    const csrf = (await apiGet<{ csrf_token: string }>(page, 'session')).csrf_token
    const forged = await new Promise<{ status: number; body: string }>((resolve, reject) => {
      const req = request(
        target,
        {
          method: 'POST',
          rejectUnauthorized: false,
          headers: { Cookie: `${cookie.name}=${cookie.value}`, 'X-CSRF-Token': csrf, Origin: `http://127.0.0.1:${port}`, 'Content-Type': 'application/json' },
        },
        (res) => {
          let body = ''
          res.on('data', (d) => (body += d))
          res.on('end', () => resolve({ status: res.statusCode ?? 0, body }))
        },
      )
      req.on('error', reject)
      req.end(JSON.stringify({ interval_sec: 12, mouse_idle_cycles: 1, ark_model: 'doubao-seed-2-0-mini-260215' }))
    })
    expect(forged.status).toBe(403)
    expect(JSON.parse(forged.body).message).toBe('请求来源不被允许')
    expect(await interval()).toBe(45)
  })
})
