// The console's only way to the server. Failures come out as one of two errors, each with
// a plain Chinese text for the screen and, for transport failures, the original behind it.
import type { Envelope } from './types'

export const API_BASE = 'api'

/** The request never got a usable answer: no connection, a proxy's page, a body that is not JSON. */
export class TransportError extends Error {
  constructor(
    message: string,
    readonly detail: string,
  ) {
    super(message)
    this.name = 'TransportError'
  }
}

/** The server answered and said no; `message` is its own text. */
export class ApiFailure extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message)
    this.name = 'ApiFailure'
  }
}

export const NETWORK_TEXT = '无法连接服务器，请检查网络或稍后重试'
export const SESSION_EXPIRED_TEXT = '登录已失效，请重新登录'

let csrfToken = ''
let onUnauthorized: () => void = () => {}

export function setCsrfToken(token: string) {
  csrfToken = token
}
export function setUnauthorizedHandler(handler: () => void) {
  onUnauthorized = handler
}

async function send<T>(method: 'GET' | 'POST', path: string, body?: BodyInit, json = false): Promise<T> {
  const headers: Record<string, string> = { Accept: 'application/json' }
  if (method === 'POST') headers['X-CSRF-Token'] = csrfToken
  if (json) headers['Content-Type'] = 'application/json'
  let response: Response
  try {
    response = await fetch(`${API_BASE}/${path}`, { method, headers, body, credentials: 'same-origin' })
  } catch (e) {
    throw new TransportError(NETWORK_TEXT, e instanceof Error ? `${e.name}: ${e.message}` : String(e))
  }
  const text = await response.text().catch(() => '')
  let envelope: Envelope<T> | null = null
  try {
    const parsed: unknown = JSON.parse(text)
    if (parsed && typeof parsed === 'object' && typeof (parsed as Envelope<T>).success === 'boolean') {
      envelope = parsed as Envelope<T>
    }
  } catch {
    envelope = null
  }
  if (!envelope) {
    throw new TransportError(
      `服务器返回了无法识别的内容（HTTP ${response.status}）`,
      `${method} ${path} → HTTP ${response.status} ${response.statusText}\n${text.slice(0, 2000)}`,
    )
  }
  if (response.status === 401 && path !== 'login') onUnauthorized()
  if (!envelope.success) throw new ApiFailure(envelope.message || `操作失败（HTTP ${response.status}）`, response.status)
  return envelope.data as T
}

export function get<T>(path: string, query: Record<string, string | number | undefined> = {}): Promise<T> {
  const params = new URLSearchParams()
  for (const [k, v] of Object.entries(query)) if (v !== undefined && v !== '') params.set(k, String(v))
  const qs = params.toString()
  return send<T>('GET', qs ? `${path}?${qs}` : path)
}

export function post<T>(path: string, body: unknown = {}): Promise<T> {
  return send<T>('POST', path, JSON.stringify(body), true)
}

export function postForm<T>(path: string, form: FormData): Promise<T> {
  return send<T>('POST', path, form)
}

/** What a screen shows for a failure, and the original when there is one. */
export function describeError(e: unknown): { message: string; detail: string } {
  if (e instanceof TransportError) return { message: e.message, detail: e.detail }
  if (e instanceof ApiFailure) return { message: e.message, detail: '' }
  if (e instanceof Error) return { message: '操作失败', detail: `${e.name}: ${e.message}` }
  return { message: '操作失败', detail: String(e) }
}
