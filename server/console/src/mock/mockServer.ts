// An in-memory administrator's API for `npm run dev:mock` and the unit tests: the same
// paths, envelopes, roles and CSRF rule as the server, none of its storage.
import type {
  ActivityDay,
  AdminSession,
  AuditEntry,
  CentralSettings,
  DeviceRow,
  NewUser,
  SettingsBounds,
  SettingsChange,
  TeamDay,
  UpdateOffer,
  UserRow,
} from '../api/types'
import { maskKey } from '../lib/settings'
import { daysBetween } from '../lib/format'
import { PHONE } from '../lib/csv'

export interface MockAccount {
  username: string
  password: string
  role: AdminSession['role']
}

export interface MockState {
  accounts: MockAccount[]
  session: AdminSession | null
  users: UserRow[]
  devices: DeviceRow[]
  settings: CentralSettings & { ark_api_key: string }
  updates: UpdateOffer[]
  audit: AuditEntry[]
  /** Makes every call fail at the transport, as an unreachable server would. */
  offline: boolean
}

export const BOUNDS: SettingsBounds = {
  interval_min_sec: 10,
  interval_max_sec: 86400,
  mouse_idle_min: 1,
  mouse_idle_max: 500,
  prompt_max_chars: 16000,
  ark_models: ['doubao-seed-2-0-lite-260215', 'doubao-seed-2-0-mini-260215', 'doubao-seed-2-0-pro-260215', 'doubao-seed-1-6-flash-250828'],
  default_ark_model: 'doubao-seed-2-0-mini-260215',
}

const NOW = '2026-12-21T09:00:00.000+08:00'

function seed(): MockState {
  const users: UserRow[] = [
    { phone: '13800000000', name: '张三', position: '软件工程师', department: '研发部', disabled: false, created_at: '2026-11-02T10:00:00.000+08:00', device_count: 1 },
    { phone: '13900000001', name: '李四', position: '产品经理', department: '产品部', disabled: false, created_at: '2026-11-05T09:30:00.000+08:00', device_count: 1 },
    { phone: '13700000002', name: '王五', position: '设计师', department: null, disabled: true, created_at: '2026-11-20T15:12:00.000+08:00', device_count: 0 },
  ]
  const device = (d: Partial<DeviceRow> & Pick<DeviceRow, 'phone' | 'user_name' | 'device_id' | 'device_name' | 'state'>): DeviceRow => ({
    device_type: 'Windows',
    hostname: null,
    mac_address: null,
    requested_at: '2026-12-01T09:00:00.000+08:00',
    online: false,
    last_seen: null,
    client_version: null,
    platform: null,
    last_error: null,
    ...d,
  })
  return {
    accounts: [
      { username: 'admin', password: 'mock-admin', role: 'administrator' },
      { username: 'viewer', password: 'mock-viewer', role: 'viewer' },
    ],
    session: null,
    users,
    devices: [
      device({ phone: '13800000000', user_name: '张三', device_id: '0123456789abcdef0123456789abcdef', device_name: '张三的电脑', state: 'bound', hostname: 'zhang-pc', online: true, last_seen: NOW, client_version: '1.2.1', platform: 'windows' }),
      device({ phone: '13900000001', user_name: '李四', device_id: 'fedcba9876543210fedcba9876543210', device_name: '李四的笔记本', state: 'bound', device_type: 'macOS', hostname: 'li-mbp', last_seen: '2026-12-20T18:31:00.000+08:00', client_version: '1.2.0', platform: 'macos', last_error: '上报设备状态失败: 服务器错误: 502' }),
      device({ phone: '13900000001', user_name: '李四', device_id: 'aaaabbbbccccddddeeeeffff00001111', device_name: '会议室电脑', state: 'pending', hostname: 'meeting-1', requested_at: '2026-12-21T08:40:00.000+08:00' }),
    ],
    settings: {
      interval_sec: 120,
      mouse_idle_cycles: 10,
      ark_model: 'doubao-seed-2-0-mini-260215',
      analysis_prompt: '请用一句话描述用户当前在做什么。',
      report_system_prompt: '',
      ark_api_key: 'ark-mock-0000-1111-2222-abcd',
      ark_api_key_masked: '',
      ark_api_key_set: true,
    },
    updates: [
      { platform: 'windows', version: '1.2.1', update_type: 'optional', file_name: 'orvessa-setup-1.2.1.exe', file_size: 48_234_112, file_hash: 'a'.repeat(64), published_at: '2026-12-10T11:00:00.000+08:00', published_by: 'admin' },
    ],
    audit: [
      { id: 1, at: '2026-12-10T11:00:00.000+08:00', actor: 'admin', action: 'update_publish', target: 'windows 1.2.1', detail: { platform: 'windows', version: '1.2.1', update_type: 'optional' }, address: '10.0.0.5' },
    ],
    offline: false,
  }
}

function envelope(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } })
}
const ok = (data: unknown = null) => envelope(200, { success: true, data })
const fail = (status: number, message: string) => envelope(status, { success: false, message })

function paged<T>(items: T[], page: number, limit: number) {
  const pages = Math.max(1, Math.ceil(items.length / limit))
  return { items: items.slice((page - 1) * limit, page * limit), total: items.length, page, pages }
}

function publicSettings(s: MockState['settings']): CentralSettings {
  const { ark_api_key, ...rest } = s
  return { ...rest, ark_api_key_masked: maskKey(ark_api_key), ark_api_key_set: ark_api_key !== '' }
}

export function createMockServer(initial?: Partial<MockState>) {
  const state: MockState = { ...seed(), ...initial }
  let nextAudit = state.audit.length + 1
  const log = (action: string, target: string, detail: Record<string, unknown> = {}) =>
    state.audit.unshift({ id: nextAudit++, at: new Date().toISOString(), actor: state.session?.username ?? '', action, target, detail, address: '127.0.0.1' })

  async function handle(method: string, path: string, query: URLSearchParams, headers: Headers, body: BodyInit | null | undefined): Promise<Response> {
    const json = (): Record<string, unknown> => (typeof body === 'string' ? JSON.parse(body) : {})
    if (method === 'POST' && path === 'login') {
      const { username, password } = json() as { username: string; password: string }
      const account = state.accounts.find((a) => a.username === username && a.password === password)
      if (!account) return fail(401, '用户名或密码错误')
      state.session = { username: account.username, role: account.role, csrf_token: `csrf-${Math.random().toString(36).slice(2)}` }
      log('console_login', account.username)
      return ok(state.session)
    }
    if (!state.session) return fail(401, '请先登录')
    if (method === 'POST') {
      if (headers.get('X-CSRF-Token') !== state.session.csrf_token) return fail(403, '请求校验失败，请刷新页面后重试')
      if (path === 'logout') {
        state.session = null
        return ok()
      }
      if (state.session.role !== 'administrator') return fail(403, '只读账号不能修改')
    }
    const route = `${method} ${path}`
    switch (route) {
      case 'GET session':
        return ok(state.session)
      case 'GET users': {
        const q = (query.get('q') ?? '').trim()
        const hit = state.users.filter((u) => !q || u.phone.includes(q) || u.name.includes(q) || (u.department ?? '').includes(q))
        return ok(paged(hit, Number(query.get('page') ?? 1), Number(query.get('limit') ?? 20)))
      }
      case 'POST users/add': {
        const u = json() as unknown as NewUser
        if (!PHONE.test(u.phone)) return fail(400, '手机号格式不正确')
        if (state.users.some((x) => x.phone === u.phone)) return fail(409, '该手机号已注册')
        const row: UserRow = { phone: u.phone, name: u.name, position: u.position, department: u.department ?? null, disabled: false, created_at: new Date().toISOString(), device_count: 0 }
        state.users.push(row)
        log('user_add', u.phone, { name: u.name })
        return ok(row)
      }
      case 'POST users/import': {
        const { users } = json() as { users: (NewUser & { line?: number })[] }
        let added = 0
        let updated = 0
        for (const u of users) {
          const known = state.users.find((x) => x.phone === u.phone)
          if (known) {
            Object.assign(known, { name: u.name, position: u.position, department: u.department ?? null })
            updated++
          } else {
            state.users.push({ phone: u.phone, name: u.name, position: u.position, department: u.department ?? null, disabled: false, created_at: new Date().toISOString(), device_count: 0 })
            added++
          }
        }
        log('user_import', '', { added, updated, rejected: 0 })
        return ok({ added, updated, rejected: [] })
      }
      case 'POST users/disable': {
        const { phone, disabled } = json() as { phone: string; disabled: boolean }
        const u = state.users.find((x) => x.phone === phone)
        if (!u) return fail(404, '用户不存在')
        u.disabled = disabled
        log(disabled ? 'user_disable' : 'user_enable', phone)
        return ok(u)
      }
      case 'GET devices': {
        const phone = query.get('phone')
        const st = query.get('state')
        return ok(state.devices.filter((d) => (!phone || d.phone === phone) && (!st || d.state === st)))
      }
      case 'POST devices/approve':
      case 'POST devices/reject':
      case 'POST devices/unbind': {
        const { phone, device_id } = json() as { phone: string; device_id: string }
        const d = state.devices.find((x) => x.phone === phone && x.device_id === device_id)
        if (!d) return fail(404, '设备不存在')
        const action = path.split('/')[1]
        if (action === 'unbind') state.devices = state.devices.filter((x) => x !== d)
        else d.state = action === 'approve' ? 'bound' : 'rejected'
        log(`device_${action}`, `${phone} ${device_id}`)
        return ok(action === 'unbind' ? null : d)
      }
      case 'GET settings':
        return ok({ settings: publicSettings(state.settings), bounds: BOUNDS, updated_at: null, updated_by: null, users_with_own_settings: 0 })
      case 'POST settings': {
        const c = json() as unknown as SettingsChange
        if (c.interval_sec < BOUNDS.interval_min_sec || c.interval_sec > BOUNDS.interval_max_sec) return fail(400, '截图间隔超出范围')
        const { ark_api_key, ...rest } = c
        Object.assign(state.settings, rest)
        if (ark_api_key !== undefined) state.settings.ark_api_key = ark_api_key
        log('settings_update', '', { changed: Object.keys(c) })
        return ok({ settings: publicSettings(state.settings), bounds: BOUNDS, updated_at: new Date().toISOString(), updated_by: state.session.username, users_with_own_settings: 0 })
      }
      case 'GET updates':
        return ok(state.updates)
      case 'POST updates/publish': {
        const form = body as FormData
        const file = form.get('file') as File
        const bytes = new Uint8Array(await file.arrayBuffer())
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))
        const offer: UpdateOffer = {
          platform: form.get('platform') as UpdateOffer['platform'],
          version: String(form.get('version')),
          update_type: form.get('forced') === '1' ? 'force' : 'optional',
          file_name: file.name,
          file_size: bytes.length,
          file_hash: [...digest].map((b) => b.toString(16).padStart(2, '0')).join(''),
          published_at: new Date().toISOString(),
          published_by: state.session.username,
        }
        state.updates = [offer, ...state.updates.filter((u) => u.platform !== offer.platform)]
        log('update_publish', `${offer.platform} ${offer.version}`)
        return ok(offer)
      }
      case 'GET team/day': {
        const phone = query.get('phone') ?? ''
        const date = query.get('date') ?? ''
        const day: TeamDay = {
          phone,
          date,
          records: ['09:02:11', '09:04:11', '10:15:40'].map((t, i) => ({
            recorded_at: `${date}T${t}.000+08:00`,
            device_id: state.devices.find((d) => d.phone === phone)?.device_id ?? '',
            analysis: ['在 VS Code 中编写登录模块的单元测试', '在浏览器中查阅 Element Plus 表格文档', '在飞书中参加需求评审会议'][i],
          })),
          idle: { total_idle_seconds: 2460, idle_session_count: 3 },
          reports: [{ report_id: 'r-1', report_type: 'daily', title: `${date} 工作日报`, status: 'completed', created_at: `${date}T18:00:00.000+08:00` }],
          summary: '上午主要编写登录模块的测试并查阅文档，随后参加需求评审。',
        }
        return ok(day)
      }
      case 'GET team/activity': {
        const days = daysBetween(query.get('start_date') ?? '', query.get('end_date') ?? '')
        const out: ActivityDay[] = days.map((date, i) => ({ date, records: (i * 37) % 180, idle_seconds: ((i * 911) % 5400) }))
        return ok(out)
      }
      case 'GET audit': {
        const q = (query.get('q') ?? '').trim()
        const hit = state.audit.filter((a) => !q || a.actor.includes(q) || a.action.includes(q) || a.target.includes(q))
        return ok(paged(hit, Number(query.get('page') ?? 1), Number(query.get('limit') ?? 50)))
      }
    }
    return fail(404, `未知接口：${route}`)
  }

  const mockFetch = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    if (state.offline) throw new TypeError('Failed to fetch')
    const url = new URL(String(input), 'http://console.test/admin/')
    const path = url.pathname.replace(/^.*\/api\//, '')
    return handle(init?.method ?? 'GET', path, url.searchParams, new Headers(init?.headers), init?.body)
  }
  return { state, fetch: mockFetch }
}
