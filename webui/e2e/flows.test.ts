import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { readFileSync, statSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { SEEDED_PHONE, artifacts, startWorld, type World } from './harness'

let w: World

const p2 = (n: number) => String(n).padStart(2, '0')
const dayOf = (d: Date) => `${d.getFullYear()}-${p2(d.getMonth() + 1)}-${p2(d.getDate())}`
const today = () => dayOf(new Date())
const yesterdayDate = () => new Date(Date.now() - 86_400_000)

/** A local time of the given day as the program writes it: ISO 8601 with the local offset. */
function localIso(day: Date, h: number, m: number): string {
  const d = new Date(day.getFullYear(), day.getMonth(), day.getDate(), h, m, 0)
  const off = -d.getTimezoneOffset()
  const sign = off >= 0 ? '+' : '-'
  return `${dayOf(d)}T${p2(h)}:${p2(m)}:00.000${sign}${p2(Math.floor(Math.abs(off) / 60))}:${p2(Math.abs(off) % 60)}`
}

/** Each screen light and dark, at the window's usual and smallest sizes. */
async function shotAll(name: string) {
  const { page } = w
  for (const [size, vp] of [['1344', { width: 1344, height: 756 }], ['800', { width: 800, height: 500 }]] as const) {
    await page.setViewportSize(vp)
    for (const scheme of ['light', 'dark'] as const) {
      await page.emulateMedia({ colorScheme: scheme })
      // The theme's colours fade in: let the switch reach the page before waiting for it.
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))))
      await w.shot(`${name}-${size}-${scheme}`)
    }
  }
  await page.emulateMedia({ colorScheme: 'light' })
  await page.setViewportSize({ width: 1344, height: 756 })
}

// Yesterday is a full day written straight to the cloud (the program only writes today,
// and its idle flush would overwrite today's figures).
async function seedYesterday() {
  const y = yesterdayDate()
  const base = { user_phone: SEEDED_PHONE, device_id: w.deviceId, prompt: 'p', model: 'doubao-seed-2-0-mini-260215', raw_response: null }
  const rec = (h: number, m: number, extra: Record<string, unknown>) =>
    w.cloudPost('/save_log.php', { ...base, recorded_at: localIso(y, h, m), api_http_status: 200, api_error: null, capture_trigger: 'schedule', manual_capture: 0, screenshot_metadata: [{ display_name: '显示器 1' }, { display_name: '显示器 2' }], ...extra })
  await rec(9, 0, { analysis: '用户在表格中整理预算评审的数字。随后查看邮件。' })
  await rec(10, 30, { analysis: '用户在编辑器中编写单元测试。' })
  await rec(11, 0, { analysis: null, api_error: '模型调用超时', api_http_status: 0 })
  await rec(14, 0, { analysis: null, api_http_status: 0, llm_skipped: 1, llm_skip_reason: 'no_monitor_selected' })
  await rec(16, 45, { analysis: '用户在视频会议中讨论预算评审的结论。', capture_trigger: 'web_button', manual_capture: 1 })
  const at = (h: number, m: number) => Math.floor(new Date(y.getFullYear(), y.getMonth(), y.getDate(), h, m).getTime() / 1000)
  await w.cloudPost('/save_idle_stats.php', {
    user_phone: SEEDED_PHONE,
    device_id: w.deviceId,
    work_date: dayOf(y),
    total_idle_seconds: 3600,
    idle_session_count: 1,
    sessions_json: [{ start: at(12, 0), end: at(13, 0), duration: 3600 }],
  })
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
    await shotAll('01-login')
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
    const todayCount = async () => Number(await page.textContent('[data-test="today-count"]')) || 0
    const todayBefore = await todayCount()
    await page.click('[data-test="capture-now"]')
    await page.waitForSelector('.el-message--success')
    await expect.poll(async () => page.textContent('[data-test="status-ring"]'), { timeout: 10_000 }).toContain('正在立即截图记录')
    await expect.poll(async () => Number(await page.textContent('[data-test="success-count"]')), { timeout: 60_000 }).toBeGreaterThan(before)
    // Today's count follows the new record without waiting for its minute.
    await expect.poll(todayCount, { timeout: 20_000 }).toBeGreaterThan(todayBefore)
    await w.shot('03-dashboard-after-capture')
    // The same screen dark and at the window's smallest size.
    await page.emulateMedia({ colorScheme: 'dark' })
    await page.setViewportSize({ width: 800, height: 500 })
    await w.shot('03-dashboard-dark-800x500')
    await page.emulateMedia({ colorScheme: 'light' })
    await page.setViewportSize({ width: 1344, height: 756 })
  })

  it("shows today's numbers and this week's beside them", async () => {
    const { page } = w
    await seedYesterday()
    await page.reload()
    await page.waitForSelector('[data-test="today-count"]')
    await expect.poll(async () => Number(await page.textContent('[data-test="today-count"]')), { timeout: 30_000 }).toBeGreaterThan(0)
    const week = page.locator('[data-test="week-count"]')
    await week.waitFor()
    // Yesterday's five count this week unless today is a Monday.
    const monday = new Date().getDay() === 1
    expect(Number(await week.textContent())).toBeGreaterThanOrEqual(Number(await page.textContent('[data-test="today-count"]')) + (monday ? 0 : 5))
    expect(await page.textContent('[data-test="active-time"]')).not.toBe('')
    await expect.poll(() => page.textContent('[data-test="token-total"]'), { timeout: 30_000 }).not.toBe('统计中…')
    expect(await page.textContent('.since-start')).toContain('本次启动以来')
    await shotAll('03b-dashboard-numbers')
  })

  it("reads yesterday's timeline: previews, idle and failures on the axis, a record opened", async () => {
    const { page } = w
    await page.click('a[href="#/logs"]')
    await page.waitForSelector('[data-test="day-entries"]')
    await page.getByRole('button', { name: '前一天' }).click()
    const rows = page.locator('[data-test="day-entries"] .entry-row')
    await expect.poll(() => rows.count(), { timeout: 30_000 }).toBe(5)
    // Newest first, each with its first sentence, trigger and monitors.
    expect(await rows.nth(0).textContent()).toContain('用户在视频会议中讨论预算评审的结论。')
    expect(await rows.nth(0).textContent()).toContain('立即截图')
    expect(await rows.nth(4).textContent()).toContain('用户在表格中整理预算评审的数字。')
    expect(await rows.nth(4).textContent()).not.toContain('随后查看邮件')
    expect(await rows.nth(4).textContent()).toContain('2 个显示器')
    expect(await rows.nth(1).textContent()).toContain('已跳过')
    expect(await rows.nth(2).textContent()).toContain('失败')
    expect(await page.locator('[data-test="day-axis"] .axis-idle').count()).toBe(1)
    expect(await page.locator('[data-test="day-axis"] .axis-mark.failed').count()).toBe(1)
    expect(await page.locator('[data-test="day-axis"] .axis-mark.skipped').count()).toBe(1)
    const numbers = await page.textContent('[data-test="day-numbers"]')
    expect(numbers).toContain('09:00 – 16:45')
    expect(numbers).toContain('闲置 1 小时 0 分钟')
    // 09:00 to 16:45 less the idle hour inside it.
    expect(numbers).toContain('活跃 6 小时 45 分钟')
    await shotAll('04a-logs-timeline')
    const id = await rows.nth(4).getAttribute('data-id')
    await rows.nth(4).click()
    await page.waitForSelector('[data-test="entry-analysis"]')
    const drawer = page.locator('.el-drawer')
    expect(await drawer.textContent()).toContain(`log_${id}`)
    expect(await drawer.textContent()).toContain('定时截图')
    expect(await drawer.textContent()).not.toContain('schedule）')
    await shotAll('04b-log-entry')
    await page.keyboard.press('Escape')
  })

  it('searches the descriptions of the last 30 days and links to the day', async () => {
    const { page } = w
    await page.fill('input[data-test="search-input"]', '预算评审')
    await page.click('[data-test="search-submit"]')
    const results = page.locator('[data-test="search-results"]')
    await results.waitFor()
    await expect.poll(() => results.locator('mark').count(), { timeout: 30_000 }).toBe(2)
    expect(await results.locator('mark').first().textContent()).toBe('预算评审')
    expect(await results.textContent()).toContain('找到 2 条')
    await shotAll('04c-logs-search')
    await results.locator(`[data-day="${dayOf(yesterdayDate())}"]`).click()
    await expect.poll(() => page.textContent('.day-card .el-card__header')).toContain(dayOf(yesterdayDate()))
  })

  it('pauses recording from the dashboard, refuses a capture meanwhile, and resumes', async () => {
    const { page } = w
    await page.click('a[href="#/dashboard"]')
    const shownState = () => page.textContent('[data-test="recording-indicator"]')
    await expect.poll(shownState, { timeout: 30_000 }).toBe('记录中')
    expect(await page.textContent('[data-test="recording-last"]')).toMatch(/^上次截图 \d\d:\d\d$/)
    await page.click('[data-test="pause-recording"]')
    await page.click('[data-test="pause-1h"]')
    await expect.poll(shownState, { timeout: 10_000 }).toMatch(/^已暂停，至 \d\d:\d\d$/)
    await expect.poll(() => page.textContent('[data-test="run-state"]'), { timeout: 10_000 }).toBe('已暂停')
    await page.click('[data-test="capture-now"]')
    await expect.poll(() => page.textContent('[data-test="status-ring"]'), { timeout: 10_000 }).toContain('记录已暂停，本次未截图')
    await w.shot('03b-dashboard-paused')
    await page.click('[data-test="resume-recording"]')
    await expect.poll(shownState, { timeout: 10_000 }).toBe('记录中')
    await expect.poll(() => page.textContent('[data-test="status-ring"]'), { timeout: 10_000 }).toContain('已恢复记录')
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
    const title = (await page.textContent('.el-drawer__title'))!.trim()
    // The header's separator is rendered, not shown as a literal entity.
    expect(await page.textContent('[data-test="report-content"]')).not.toContain('&emsp;')
    await shotAll('06-report-detail')
    // In browser mode the PDF is a download: real text with the title in it, and small.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-test="export-pdf"]')])
    const file = join(artifacts, download.suggestedFilename())
    await download.saveAs(file)
    expect(readFileSync(file).subarray(0, 5).toString()).toBe('%PDF-')
    expect(statSync(file).size).toBeLessThan(1024 * 1024)
    expect(execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' })).toContain(title)
    const [md] = await Promise.all([page.waitForEvent('download'), page.click('[data-test="download-md"]')])
    const mdFile = join(artifacts, md.suggestedFilename())
    await md.saveAs(mdFile)
    expect(mdFile.endsWith('.md')).toBe(true)
    expect(readFileSync(mdFile, 'utf8')).toMatch(/^#/m)
    await w.context.grantPermissions(['clipboard-read', 'clipboard-write'])
    await page.click('[data-test="copy-text"]')
    await page.waitForSelector('text=已复制报告文本')
    const copied = await page.evaluate(() => navigator.clipboard.readText())
    expect(copied.startsWith(title)).toBe(true)
    // Plain text: no Markdown heading marks, the header's separator as spaces.
    expect(copied).not.toMatch(/^#/m)
    expect(copied).not.toContain('&emsp;')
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
    await shotAll('07-summary')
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
      // A source run cannot be started at login: the program says so and nothing changes.
      const refused = page.locator('.el-message--error', { hasText: '源码运行无法设置开机自启' })
      await expect.poll(async () => (await refused.count()) > 0 || (await toggle.locator('input').isChecked()) !== was).toBe(true)
      if ((await refused.count()) === 0) {
        await toggle.click()
        await expect.poll(() => toggle.locator('input').isChecked()).toBe(was)
      } else {
        expect(await toggle.locator('input').isChecked()).toBe(was)
      }
    }
    await expect.poll(() => page.textContent('[data-test="open-key"]'), { timeout: 30_000 }).toMatch(/^ok-/)
    await shotAll('08-settings')
  })

  it('keeps an added private window across a reload', async () => {
    const { page } = w
    const titles = page.locator('[data-test="private-title_patterns"]')
    await expect.poll(() => titles.textContent(), { timeout: 10_000 }).toContain('无痕')
    await page.fill('input[data-test="private-add-title_patterns"]', '网上银行')
    await page.press('input[data-test="private-add-title_patterns"]', 'Enter')
    await page.click('[data-test="private-save"]')
    await page.waitForSelector('.el-message--success:has-text("隐私窗口列表已保存")')
    await page.locator('[data-test="private-windows"]').scrollIntoViewIfNeeded()
    await w.shot('08b-private-windows')
    await page.reload()
    await expect.poll(() => page.locator('[data-test="private-title_patterns"]').textContent(), { timeout: 30_000 }).toContain('网上银行')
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

  it('says so on every screen when the cloud is unreachable, and never shows an empty day', async () => {
    const { page } = w
    await w.stopCloud()
    await page.click('a[href="#/logs"]')
    await page.waitForSelector('[data-test="offline-banner"]', { timeout: 30_000 })
    await page.locator('.calendar-card [data-test="retry"]').waitFor()
    await page.locator('.day-card [data-test="retry"]').waitFor()
    const logs = (await page.textContent('.logs'))!
    expect(logs).toContain('无法连接云端服务')
    expect(logs).not.toContain('这一天没有记录')
    expect(logs).not.toContain('本月 0 条记录')
    expect(await page.textContent('[data-test="offline-banner"]')).not.toMatch(/Failed to connect|Couldn't connect/)
    await page.locator('.day-card [data-test="error-detail-toggle"]').click()
    expect(await page.textContent('.day-card [data-test="error-detail"]')).toMatch(/connect|send failure|recv failure/i)
    await shotAll('11-offline-logs')

    await page.click('a[href="#/dashboard"]')
    await page.waitForSelector('[data-test="today-numbers"]')
    await shotAll('11-offline-dashboard')

    await page.click('a[href="#/reports"]')
    await page.click('[data-test="create-report"]')
    await page.waitForSelector('[data-test="local-reports"] [data-status="failed"]', { timeout: 30_000 })
    expect(await page.textContent('.reports')).not.toMatch(/Failed to connect|Couldn't connect/)
    await shotAll('11-offline-reports')

    for (const [route, name] of [['#/summary', 'summary'], ['#/settings', 'settings']]) {
      await page.click(`a[href="${route}"]`)
      await page.waitForSelector('[data-test="retry"]', { timeout: 30_000 })
      expect(await page.textContent('.content')).not.toMatch(/Failed to connect|Couldn't connect/)
      await shotAll(`11-offline-${name}`)
    }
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
