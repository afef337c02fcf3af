import { afterEach, describe, expect, it, vi } from 'vitest'

const bootstrap = (logged_in: boolean, show_alert = false) => ({
  app_name: 'OrvessaAI日报助手',
  app_version: '1.2.1',
  logged_in,
  device_id: 'd',
  user: null,
  initial_route: logged_in ? '/dashboard' : '/login',
  log_dir: '',
  autostart: { supported: false, enabled: false },
  config_status: { loaded: logged_in, fail_count: 0, show_alert },
  dashboard: null,
})

// The router keeps the start payload for the page's life: a fresh module per case.
async function firstRoute(path: string) {
  vi.resetModules()
  const { router } = await import('./router')
  const { startupError } = await import('./state/startup')
  await router.push(path)
  return { path: router.currentRoute.value.path, startupError: startupError.value }
}

afterEach(() => {
  delete window.desktopApi
  window.location.hash = ''
})

describe('first screen', () => {
  it.each([
    ['logged out', '/', '/login', bootstrap(false)],
    ['logged out', '/logs', '/login', bootstrap(false)],
    ['logged in', '/', '/dashboard', bootstrap(true)],
    ['logged in', '/login', '/dashboard', bootstrap(true)],
    ['logged in, device to bind', '/', '/bind', bootstrap(true, true)],
    // A reload of a screen stays on it.
    ['logged in', '/logs', '/logs', bootstrap(true)],
  ])('%s, at %s, opens %s', async (_label, from, to, b) => {
    window.desktopApi = { get_bootstrap: async () => b }
    expect((await firstRoute(from)).path).toBe(to)
  })

  it('a start payload that cannot be read shows why instead of a screen', async () => {
    window.desktopApi = { get_bootstrap: () => Promise.reject(new Error('HTTP 403')) }
    expect((await firstRoute('/')).startupError).toBe('调用失败：HTTP 403')
  })
})
