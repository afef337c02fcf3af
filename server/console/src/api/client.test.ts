import { afterEach, describe, expect, it, vi } from 'vitest'
import { ApiFailure, TransportError, describeError, get, post, setCsrfToken, setUnauthorizedHandler } from './client'

function answer(status: number, body: string) {
  return vi.fn(async () => new Response(body, { status, headers: { 'Content-Type': 'application/json' } }))
}

afterEach(() => {
  vi.unstubAllGlobals()
  setCsrfToken('')
  setUnauthorizedHandler(() => {})
})

describe('client', () => {
  it('sends changes with the CSRF token and JSON, reads data from the envelope', async () => {
    const f = answer(200, '{"success":true,"data":{"x":1}}')
    vi.stubGlobal('fetch', f)
    setCsrfToken('tok')
    expect(await post('settings', { a: 1 })).toEqual({ x: 1 })
    const [url, init] = f.mock.calls[0] as unknown as [string, RequestInit]
    expect(url).toBe('api/settings')
    expect((init.headers as Record<string, string>)['X-CSRF-Token']).toBe('tok')
    expect(init.body).toBe('{"a":1}')
  })

  it('leaves empty query values out', async () => {
    const f = answer(200, '{"success":true,"data":[]}')
    vi.stubGlobal('fetch', f)
    await get('users', { q: '', page: 2, limit: undefined })
    expect((f.mock.calls[0] as unknown as [string])[0]).toBe('api/users?page=2')
  })

  it('gives the server\'s own message on a refusal', async () => {
    vi.stubGlobal('fetch', answer(403, '{"success":false,"message":"只读账号不能修改"}'))
    const e = await post('settings').catch((x) => x)
    expect(e).toBeInstanceOf(ApiFailure)
    expect(describeError(e)).toEqual({ message: '只读账号不能修改', detail: '' })
  })

  it('puts a plain text first and the original behind it when the transport fails', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))))
    const e = describeError(await get('users').catch((x) => x))
    expect(e.message).toBe('无法连接服务器，请检查网络或稍后重试')
    expect(e.detail).toContain('Failed to fetch')
  })

  it('treats a page that is not an envelope as a transport failure', async () => {
    vi.stubGlobal('fetch', answer(502, '<html>Bad Gateway</html>'))
    const e = (await get('users').catch((x) => x)) as TransportError
    expect(e).toBeInstanceOf(TransportError)
    expect(e.message).toContain('HTTP 502')
    expect(e.detail).toContain('Bad Gateway')
  })

  it('reports an ended session, except for a failed sign-in', async () => {
    const ended = vi.fn()
    setUnauthorizedHandler(ended)
    vi.stubGlobal('fetch', answer(401, '{"success":false,"message":"请先登录"}'))
    await get('users').catch(() => {})
    await post('login', {}).catch(() => {})
    expect(ended).toHaveBeenCalledTimes(1)
  })
})
