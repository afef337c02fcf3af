import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { SEEDED_PHONE, artifacts, startWorld, type World } from './harness'

let w: World

const today = () => {
  const d = new Date()
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
}

beforeAll(async () => {
  w = await startWorld()
})

afterAll(async () => {
  await w?.stop()
})

describe('the front end against the real program', () => {
  it('opens on the login screen and logs the seeded user in', async () => {
    const { page } = w
    await page.goto(w.address)
    // The spent launch address left the address bar.
    await page.waitForURL((u) => !u.search.includes('launch'))
    await page.waitForSelector('[data-test="login-phone"]')
    await w.shot('01-login')
    await page.fill('[data-test="login-phone"]', SEEDED_PHONE)
    await page.click('[data-test="login-submit"]')
    await page.waitForURL(/#\/dashboard$/)
    await page.waitForSelector('[data-test="run-state"]')
    await expect.poll(() => page.textContent('[data-test="run-state"]'), { timeout: 30_000 }).toBe('记录中')
    await w.shot('02-dashboard')
  })

  it('shows a record after 立即截图', async () => {
    const { page } = w
    const before = Number(await page.textContent('[data-test="success-count"]'))
    await page.click('[data-test="capture-now"]')
    await page.waitForSelector('.el-message--success')
    await expect.poll(async () => page.textContent('[data-test="status-ring"]'), { timeout: 10_000 }).toContain('正在立即截图记录')
    await expect.poll(async () => Number(await page.textContent('[data-test="success-count"]')), { timeout: 60_000 }).toBeGreaterThan(before)
    await w.shot('03-dashboard-after-capture')
    // The same screen dark and at the window's smallest size.
    await page.emulateMedia({ colorScheme: 'dark' })
    await page.setViewportSize({ width: 800, height: 500 })
    await w.shot('03-dashboard-dark-800x500')
    await page.emulateMedia({ colorScheme: 'light' })
    await page.setViewportSize({ width: 1344, height: 756 })
  })

  it('opens that record from the calendar', async () => {
    const { page } = w
    await page.click('a[href="#/logs"]')
    const cell = page.locator(`[data-test="calendar"] [data-date="${today()}"]`)
    await expect.poll(async () => (await cell.textContent()) ?? '', { timeout: 30_000 }).toMatch(/\d+\s*\d+/)
    await cell.click()
    await page.locator('[data-test="day-entries"] button').first().click()
    await page.waitForSelector('[data-test="entry-analysis"]')
    expect((await page.textContent('[data-test="entry-analysis"]'))?.trim()).not.toBe('')
    await w.shot('04-log-entry')
    await page.keyboard.press('Escape')
  })

  it('creates a daily report, sees it complete and opens it', async () => {
    const { page } = w
    await page.click('a[href="#/reports"]')
    await page.click('[data-test="create-report"]')
    await page.waitForSelector('.el-message--success')
    await page.waitForSelector('[data-test="report-table"]')
    await w.shot('05-report-pending')
    await page.waitForSelector('[data-test="report-table"] [data-status="completed"]', { timeout: 90_000 })
    await page.locator('[data-test="report-table"] .el-table__body tr').first().getByText('查看').click()
    await page.waitForSelector('[data-test="report-content"] h1, [data-test="report-content"] h2, [data-test="report-content"] p')
    expect((await page.textContent('[data-test="report-content"]'))?.trim().length).toBeGreaterThan(0)
    await w.shot('06-report-detail')
    // In browser mode the PDF is a download.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-test="export-pdf"]')])
    const file = join(artifacts, download.suggestedFilename())
    await download.saveAs(file)
    expect(readFileSync(file).subarray(0, 5).toString()).toBe('%PDF-')
    await page.keyboard.press('Escape')
  })

  it('generates a work summary', async () => {
    const { page } = w
    await page.click('a[href="#/summary"]')
    const summary = page.locator('[data-test="summary-text"]')
    const shown = async () => ((await summary.count()) > 0 ? await summary.textContent() : null)
    // The program may have written one at start: the new one carries a later time.
    await page.waitForSelector('[data-test="summary-text"], .empty-box')
    const before = await shown()
    await page.click('[data-test="generate-summary"]')
    await expect.poll(shown, { timeout: 90_000 }).not.toBe(before)
    expect(await shown()).toContain('生成于')
    await w.shot('07-summary')
  })

  it('shows the read-only settings and toggles one', async () => {
    const { page } = w
    await page.click('a[href="#/settings"]')
    await page.click('[data-test="save-settings"]')
    await expect.poll(() => page.textContent('[data-test="settings-notice"]'), { timeout: 30_000 }).toContain('客户端配置为只读，请在管理后台修改云端统一配置')
    const toggle = page.locator('[data-test="autostart-switch"]')
    await toggle.waitFor()
    if (await toggle.locator('input').isDisabled()) {
      // This platform has no start at login: the screen says so instead of offering it.
      expect(await page.textContent('.settings')).toContain('当前平台不支持开机自启')
    } else {
      const was = await toggle.locator('input').isChecked()
      await toggle.click()
      await expect.poll(() => toggle.locator('input').isChecked()).toBe(!was)
      await toggle.click()
      await expect.poll(() => toggle.locator('input').isChecked()).toBe(was)
    }
    await expect.poll(() => page.textContent('[data-test="open-key"]'), { timeout: 30_000 }).toMatch(/^ok-/)
    await w.shot('08-settings')
  })

  it('checks for the update the stand-in offers and downloads it', async () => {
    const { page } = w
    await page.click('a[href="#/updates"]')
    await expect.poll(() => page.textContent('[data-test="app-version"]')).toBe('1.2.1')
    await page.click('[data-test="check-update"]')
    await page.waitForSelector('[data-test="update-result"]')
    expect(await page.textContent('[data-test="update-result"]')).toContain('发现新版本 1.2.2')
    await page.getByRole('button', { name: '下载更新' }).click()
    await page.waitForSelector('text=下载完成，可以安装', { timeout: 60_000 })
    await w.shot('09-updates')
  })

  it('did nothing that the page security policy refused', () => {
    expect(w.policyRefusals()).toEqual([])
  })

  it('quits the program', async () => {
    const { page } = w
    const ended = new Promise<number | null>((r) => w.program.once('exit', (code) => r(code)))
    await page.click('button.quit')
    await page.getByRole('button', { name: '退出程序' }).last().click()
    await page.waitForSelector('text=程序已退出')
    await w.shot('10-quit')
    expect(await ended).toBe(0)
  })
})
