// A stand-in for the program's answers, shaped like the real ones, for development.
import type { DesktopApi, ReportRecord, UpdateProgress } from '../api/types'
import { addDays, dateKey, monthKey } from '../lib/dates'

const MOCK_PREVIEWS = ['用户在表格中整理预算评审的数字。', '用户在编辑器中编写单元测试。', '用户在浏览器中阅读接口文档。', '用户在视频会议中共享屏幕。', '用户在邮件客户端回复同事。']
const wait = (ms = 120) => new Promise((r) => setTimeout(r, ms))
const hms = (d = new Date()) => d.toTimeString().slice(0, 8)

export function createMockApi(opts: { loggedIn: boolean }): DesktopApi {
  let loggedIn = opts.loggedIn
  const user = { phone: '13800000000', name: '张三', position: '软件工程师', department: '研发部' }
  const status: string[] = [
    `${hms()} WebView 控制台已启动，后台截图记录任务运行中`,
    `${hms()} 等待云端配置加载…`,
    `${hms()} 云端配置已就绪，开始后台截图记录`,
  ]
  let success = 12
  let autostart = false
  const reports: ReportRecord[] = []
  let progress: UpdateProgress = { success: true, downloading: false, progress: 0, downloaded_bytes: 0, total_bytes: 0, downloaded_file: null }
  // undefined: recording; null: paused until resumed.
  let pausedUntil: Date | null | undefined
  let privateWindows = { apps: ['KeePass', 'KeePassXC', '1Password', 'Bitwarden', 'LastPass'], title_patterns: ['InPrivate', '隐身', 'Private Browsing', '无痕', 'Incognito'] }
  const hhmm = (d: Date) => d.toTimeString().slice(0, 5)
  const iso = (d: Date) => d.toISOString()
  const recording = () => {
    const now = Date.now()
    if (pausedUntil && pausedUntil.getTime() <= now) pausedUntil = undefined
    const paused = pausedUntil !== undefined
    return {
      success: true,
      paused,
      pause_text: !paused ? '' : pausedUntil ? `已暂停，至 ${hhmm(pausedUntil)}` : '已暂停，直到手动恢复',
      paused_until: pausedUntil ? iso(pausedUntil) : null,
      last_capture_at: iso(new Date(now - 75_000)),
      next_capture_at: paused ? (pausedUntil ? iso(pausedUntil) : null) : iso(new Date(now + 45_000)),
      hold_reason: loggedIn ? '' : '未登录，跳过截图记录',
    }
  }
  const push = (t: string) => {
    status.push(`${hms()} ${t}`)
    while (status.length > 30) status.shift()
  }
  const runtime = () => ({
    success_count: success,
    pending_llm_count: 0,
    status_messages: [...status],
    total_tokens: 1234567,
    total_tokens_text: '1,234,567',
    input_tokens: 1200000,
    output_tokens: 34567,
    token_file_count: 321,
  })
  const settings = () => ({
    readonly: true,
    source: 'global',
    ark_api_key: '********abcd',
    ark_model: 'doubao-seed-2-0-mini-260215',
    ark_models: ['doubao-seed-2-0-mini-260215', 'doubao-seed-2-0-pro-260215'],
    analysis_prompt: '请根据截图简要描述用户当前正在做什么，一到两句话。',
    interval_sec: 120,
    interval_min_sec: 10,
    interval_max_sec: 86400,
    mouse_idle_cycles: 10,
    mouse_idle_min: 1,
    mouse_idle_max: 500,
    selected_monitor_indices: [0, 1],
    all_monitors_selected: true,
    monitors: [
      { index: 0, name: '显示器 1', width: 2560, height: 1440, is_primary: true, device: 'DP-1', selected: true },
      { index: 1, name: '显示器 2', width: 1920, height: 1080, is_primary: false, device: 'HDMI-1', selected: true },
    ],
  })
  const dashboard = () => ({ title: 'OrvessaAI日报助手 控制台', log_dir: '/home/zhangsan/.local/share/wexmoor/log', user: loggedIn ? user : null, runtime: runtime(), settings: settings() })
  const today = new Date()
  const dayEntries = (day: string) =>
    Array.from({ length: day === dateKey(today) ? 9 : 4 }, (_, i) => {
      const h = 9 + i
      const id = String(1000 + i)
      return { id, display_time: `${day} ${String(h).padStart(2, '0')}:15:00`, time: `${String(h).padStart(2, '0')}:15:00`, file_name: `log_${id}` }
    }).reverse()

  const api: DesktopApi = {
    async get_bootstrap() {
      await wait()
      return {
        app_name: 'OrvessaAI日报助手',
        app_version: '1.2.1',
        logged_in: loggedIn,
        device_id: '0123456789abcdef0123456789abcdef',
        user: loggedIn ? user : null,
        initial_route: loggedIn ? '/dashboard' : '/login',
        log_dir: '/home/zhangsan/.local/share/wexmoor/log',
        autostart: { supported: true, enabled: autostart },
        config_status: { loaded: loggedIn, fail_count: 0, show_alert: false },
        dashboard: loggedIn ? dashboard() : null,
      }
    },
    async check_login_status() {
      return { is_logged_in: loggedIn, device_id: '0123456789abcdef0123456789abcdef', user: loggedIn ? user : null }
    },
    async login(p) {
      await wait(300)
      if (!p.phone.trim()) return { success: false, message: '请输入手机号' }
      if (p.phone.trim() !== user.phone) return { success: false, message: '用户不存在，请先注册', need_register: true }
      loggedIn = true
      return { success: true, message: '登录成功', need_bind_device: false }
    },
    async register(p) {
      if (!p.phone.trim()) return { success: false, message: '请输入手机号' }
      if (!p.name.trim()) return { success: false, message: '请输入姓名' }
      if (!p.position.trim()) return { success: false, message: '请输入岗位' }
      loggedIn = true
      return { success: true, message: '注册成功' }
    },
    async bind_device_api(p) {
      if (!p.device_name.trim()) return { success: false, message: '请输入设备名称' }
      return { success: true, message: '设备绑定成功' }
    },
    async logout() {
      loggedIn = false
      return { success: true, message: '已退出登录' }
    },
    async get_dashboard() {
      await wait()
      return dashboard()
    },
    async get_dashboard_data() {
      await wait()
      return dashboard()
    },
    async get_runtime_state() {
      return runtime()
    },
    async get_open_api_key(regenerate) {
      await wait()
      return { success: true, data: { api_key: `ok-${regenerate ? 'f00d' : 'a1b2'}c3d4e5f60718293a4b5c6d7e8f9012345678`, created_at: new Date().toISOString() } }
    },
    async get_log_calendar(month) {
      await wait()
      const m = month && /^\d{4}-\d{1,2}$/.test(month) ? month : monthKey(today)
      const [y, mo] = m.split('-').map(Number)
      const first = new Date(y, mo - 1, 1)
      const start = addDays(first, -((first.getDay() + 6) % 7))
      const last = new Date(y, mo, 0)
      const end = addDays(last, 6 - ((last.getDay() + 6) % 7))
      const days = []
      let total = 0
      let covered = 0
      for (let d = start; d <= end; d = addDays(d, 1)) {
        const inMonth = d.getMonth() === mo - 1
        const count = inMonth && d <= today && d.getDay() % 6 !== 0 ? ((d.getDate() * 7) % 23) + 1 : 0
        total += count
        if (count) covered++
        days.push({ date: dateKey(d), day: d.getDate(), in_month: inMonth, count })
      }
      const prev = new Date(y, mo - 2, 1)
      const next = new Date(y, mo, 1)
      return { title: `${monthKey(first)} 日历`, log_dir: '/log', month: monthKey(first), year: y, month_num: mo, prev_month: monthKey(prev), next_month: monthKey(next), summary_count: total, covered_day_count: covered, days }
    },
    async get_log_day(day) {
      await wait()
      const entries = dayEntries(day)
      const d = new Date(day + 'T00:00:00')
      return { title: `${day} 时间轴`, log_dir: '/log', day, count: entries.length, prev_day: dateKey(addDays(d, -1)), next_day: dateKey(addDays(d, 1)), month: day.slice(0, 7), entries }
    },
    async get_log_entry(id) {
      await wait()
      return {
        id,
        display_time: `${dateKey(today)} 10:15:00`,
        file_name: `cloud_log_${id}`,
        model: 'doubao-seed-2-0-mini-260215',
        trigger: 'schedule',
        manual_capture: '否',
        api_error: '',
        analysis_html: '<p>用户正在 <strong>VS Code</strong> 中编辑前端代码，同时查看浏览器里的页面效果。</p><ul><li>编辑 Vue 组件</li><li>运行单元测试</li></ul><img src=x onerror="alert(1)">',
        raw_json: JSON.stringify({ id: Number(id), analysis: '用户正在 VS Code 中编辑前端代码。', model: 'doubao-seed-2-0-mini-260215', capture_trigger: 'schedule' }, null, 2),
      }
    },
    async save_settings() {
      await wait()
      return { ok: false, message: '客户端配置为只读，请在管理后台修改云端统一配置' }
    },
    async get_autostart_status() {
      return { supported: true, enabled: autostart }
    },
    async get_config_status() {
      return { loaded: loggedIn, fail_count: 0, show_alert: false }
    },
    async toggle_autostart(p) {
      autostart = !!p.enabled
      return { ok: true, enabled: autostart }
    },
    async capture_now() {
      push('正在立即截图记录')
      setTimeout(() => {
        success++
        push('已上传第 ' + success + ' 条记录')
      }, 1500)
      return { ok: true, message: '截图任务已提交' }
    },
    async open_log_dir() {
      return { ok: true, message: '已请求打开日志目录' }
    },
    async get_app_version() {
      return { success: true, version: '1.2.1' }
    },
    async check_update() {
      await wait(400)
      return { success: true, has_update: true, update: { version: '1.2.2', update_type: 'optional', download_url: 'https://example.invalid/x.exe', file_size: 5_242_880, file_hash: 'ab', platform: 'windows', release_notes: '修复若干问题，提升稳定性。' } }
    },
    async download_update() {
      progress = { success: true, downloading: true, progress: 0, downloaded_bytes: 0, total_bytes: 5_242_880, downloaded_file: null }
      const tick = setInterval(() => {
        const done = Math.min(progress.total_bytes, progress.downloaded_bytes + 700_000)
        progress = { ...progress, downloaded_bytes: done, progress: Math.floor((done / progress.total_bytes) * 100) }
        if (done >= progress.total_bytes) {
          clearInterval(tick)
          progress = { ...progress, downloading: false, progress: 100, downloaded_file: '/tmp/wexmoor-windows-1.2.2.exe' }
        }
      }, 400)
      return { success: true, message: '开始下载' }
    },
    async install_update() {
      return { success: false, message: '文件校验失败，请重新下载' }
    },
    async skip_update() {
      return { success: true }
    },
    async get_update_progress() {
      return progress
    },
    async open_download_page() {
      return { success: true, message: '已打开下载页面' }
    },
    async quit_app() {
      return { ok: true }
    },
    async create_report(p) {
      await wait()
      if (!p.start_date || !p.end_date) return { success: false, message: '请选择开始和结束日期' }
      const label = { daily: '日报', weekly: '周报', monthly: '月报' }[p.report_type]
      const id = `report_${Date.now()}_${Math.random().toString(16).slice(2, 10)}`
      const r: ReportRecord = { id, status: 'pending', report_type: p.report_type, title: `${label} ${p.start_date} ~ ${p.end_date}`, start_date: p.start_date, end_date: p.end_date, created_at: new Date().toISOString(), completed_at: null, content: null, error: null, logs_count: 0, token_used: 0, system_prompt: null, model: 'doubao-seed-2-0-pro-260215', api_http_status: null, raw_response: null, device_id: 'x' }
      reports.unshift(r)
      setTimeout(() => (r.status = 'running'), 1500)
      setTimeout(() => Object.assign(r, { status: 'completed', completed_at: new Date().toISOString(), logs_count: 42, token_used: 5120, content: `# ${r.title}\n\n## 今日工作\n- 完成前端控制台\n- 编写单元测试` }), 5000)
      return { success: true, report_id: id, message: '报告生成任务已创建' }
    },
    async get_reports(page = 1, limit = 50) {
      await wait()
      return { success: true, reports: reports.map((r) => ({ ...r })), total: reports.length, page, limit, pages: 1 }
    },
    async get_report_detail(id) {
      await wait()
      const r = reports.find((x) => x.id === id)
      if (!r) return { success: false, message: '报告不存在' }
      const html = r.content ? `<h1>${r.title}</h1><h2>今日工作</h2><ul><li>完成前端控制台</li><li>编写单元测试</li></ul>` : ''
      return { success: true, report: { ...r, content_html: html } }
    },
    async delete_report(id) {
      const i = reports.findIndex((x) => x.id === id)
      if (i < 0) return { success: false, message: '报告不存在' }
      reports.splice(i, 1)
      return { success: true, message: '报告已删除' }
    },
    async get_work_summary(date) {
      await wait()
      if (!loggedIn) return { success: false, message: '未登录' }
      return { success: true, data: { work_date: date || dateKey(today), summary_text: '今天主要在开发日报助手的前端界面，完成了控制台、日志和报告页面，并补充了单元测试。', generated_at: `${dateKey(today)} ${hms()}`, logs_count: 37 } }
    },
    async generate_work_summary() {
      return { success: true, message: '工作概览生成任务已提交' }
    },
    async get_idle_stats(p) {
      await wait()
      const records = []
      for (let d = new Date(p.start_date + 'T00:00:00'); dateKey(d) <= (p.end_date ?? ''); d = addDays(d, 1))
        records.push({ work_date: dateKey(d), total_idle_seconds: ((d.getDate() * 997) % 5400) + 600, idle_session_count: (d.getDate() % 5) + 1 })
      return { success: true, data: { total_idle_seconds: records.reduce((a, r) => a + r.total_idle_seconds, 0), total_idle_sessions: records.reduce((a, r) => a + r.idle_session_count, 0), records } }
    },
    async get_timeline(p) {
      const hours = Array.from({ length: 24 }, (_, h) => (h >= 9 && h <= 18 ? ((h * 3) % 7) + 1 : 0))
      return { success: true, data: { start_date: p?.start_date, end_date: p?.end_date, total: hours.reduce((a, b) => a + b, 0), days: [{ date: p?.start_date ?? '', count: 0, hours }], hours } }
    },
    async select_pdf_save_path() {
      return { success: false, message: '用户取消' }
    },
    async save_pdf_to_path(_b, path) {
      return { success: true, path }
    },
    async open_lobster_page() {
      return { success: true, message: '已打开龙虾页面' }
    },
    async show_window() {
      return null
    },
    async open_logs_view() {
      return null
    },
    // --- Day timeline and search ---
    async get_log_day_timeline(day) {
      await wait()
      const entries = dayEntries(day)
        .reverse()
        .map((e, i) => ({
          id: e.id,
          recorded_at: `${day}T${e.time}+08:00`,
          time: e.time,
          second_of_day: Number(e.time.slice(0, 2)) * 3600 + 900,
          preview: MOCK_PREVIEWS[i % MOCK_PREVIEWS.length],
          trigger: i === 2 ? 'web_button' : 'schedule',
          manual: i === 2,
          monitors: ['显示器 1', '显示器 2'],
          status: (i === 4 ? 'failed' : 'ok') as 'ok' | 'failed',
          error: i === 4 ? '模型调用超时' : '',
        }))
      return {
        success: true,
        day,
        prev_day: dateKey(addDays(new Date(day), -1)),
        next_day: dateKey(addDays(new Date(day), 1)),
        count: entries.length,
        numbers: {
          record_count: entries.length,
          failed_count: 1,
          skipped_count: 0,
          first_activity: entries[0]?.time ?? null,
          last_activity: entries.at(-1)?.time ?? null,
          idle_seconds: 1800,
          idle_sessions: 1,
          active_seconds: entries.length > 1 ? (entries.length - 1) * 3600 - 1800 : null,
        },
        idle_spans: [{ start_second: 12 * 3600, end_second: 12 * 3600 + 1800, start: '12:00:00', end: '12:30:00', duration: 1800 }],
        idle_error: null,
        entries,
      }
    },
    async search_logs(p) {
      await wait()
      const q = p.query.trim()
      if (!q) return { success: false, message: '请输入要搜索的内容' }
      const hits = MOCK_PREVIEWS.filter((t) => t.toLowerCase().includes(q.toLowerCase()))
      const day = dateKey(today)
      return {
        success: true,
        query: q,
        start_date: dateKey(addDays(today, -29)),
        end_date: day,
        total: hits.length,
        truncated: false,
        days: hits.length ? [{ day, count: hits.length, hits: hits.map((snippet, i) => ({ id: String(1000 + i), time: `${String(9 + i).padStart(2, '0')}:15:00`, second_of_day: (9 + i) * 3600 + 900, snippet })) }] : [],
      }
    },
    async get_week_numbers() {
      await wait()
      return { success: true, start_date: dateKey(addDays(today, -((today.getDay() + 6) % 7))), end_date: dateKey(today), record_count: 1234, idle_seconds: 7200, idle_sessions: 6 }
    },
    // The user's control over recording.
    async get_recording_state() {
      return recording()
    },
    async pause_recording({ duration }) {
      const now = new Date()
      const lengths: Record<string, number> = { '15m': 15, '30m': 30, '1h': 60 }
      if (duration === 'off') {
        pausedUntil = undefined
        push('已恢复记录')
      } else if (duration === 'indefinite') {
        pausedUntil = null
        push('已暂停记录，直到手动恢复')
      } else {
        pausedUntil = duration === 'tomorrow' ? addDays(new Date(now.getFullYear(), now.getMonth(), now.getDate()), 1) : new Date(now.getTime() + lengths[duration] * 60_000)
        push(`已暂停记录，至 ${hhmm(pausedUntil)}`)
      }
      const r = recording()
      return { ...r, message: r.pause_text || '已恢复记录' }
    },
    async resume_recording() {
      return api.pause_recording({ duration: 'off' })
    },
    async get_private_windows() {
      return { success: true, ...privateWindows }
    },
    async save_private_windows(list) {
      privateWindows = { apps: [...list.apps], title_patterns: [...list.title_patterns] }
      return { success: true, message: '隐私窗口列表已保存', ...privateWindows }
    },
  }
  return api
}
