import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { defineComponent } from 'vue'
import LoginView from './LoginView.vue'
import UpdatesView from './UpdatesView.vue'
import ReportsView from './ReportsView.vue'
import { useLoad } from '../lib/useLoad'
import { api } from '../api'

function withRouter() {
  const stub = defineComponent({ template: '<div />' })
  return createRouter({
    history: createMemoryHistory(),
    routes: ['/login', '/bind', '/dashboard'].map((path) => ({ path, component: stub })),
  })
}

afterEach(() => {
  delete window.desktopApi
  vi.useRealTimers()
})

describe('error display', () => {
  it('a section whose call is refused shows the reason, not a blank', async () => {
    window.desktopApi = { get_log_calendar: () => Promise.reject(new Error('get_log_calendar() expects a list or an object of arguments')) }
    const load = useLoad(() => api.get_log_calendar('2025-03'))
    await load.reload()
    expect(load.data.value).toBeNull()
    expect(load.error.value).toBe('调用失败：get_log_calendar() expects a list or an object of arguments')
    expect(load.loading.value).toBe(false)
  })

  it('login shows the program message as given and moves to registration for an unknown number', async () => {
    window.desktopApi = { login: async () => ({ success: false, message: '用户不存在，请先注册', need_register: true }) }
    const router = withRouter()
    await router.push('/login')
    const w = mount(LoginView, { global: { plugins: [router] } })
    await w.find('[data-test="login-phone"]').setValue('13900000000')
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(w.find('[data-test="auth-notice"]').text()).toContain('用户不存在，请先注册')
    // The registration form starts with the number already typed.
    expect(w.findAll('input').some((i) => (i.element as HTMLInputElement).value === '13900000000')).toBe(true)
  })

  it('a login that asks for binding goes to the bind step', async () => {
    const bootstrap = { app_name: 'OrvessaAI日报助手', app_version: '1.2.1', logged_in: true, device_id: 'd', user: null, initial_route: '/dashboard', log_dir: '', autostart: { supported: false, enabled: false }, config_status: { loaded: false, fail_count: 0, show_alert: false }, dashboard: null }
    window.desktopApi = {
      login: async () => ({ success: true, message: '登录成功，请绑定设备', need_bind_device: true }),
      get_bootstrap: async () => bootstrap,
    }
    const router = withRouter()
    await router.push('/login')
    const w = mount(LoginView, { global: { plugins: [router] } })
    await w.find('[data-test="login-phone"]').setValue('13800000000')
    await w.find('form').trigger('submit')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/bind')
  })
})

describe('update screen', () => {
  it('follows the download until it ends and then offers the install', async () => {
    vi.useFakeTimers()
    const steps = [
      { downloading: true, progress: 0, downloaded_bytes: 0, total_bytes: 200 },
      { downloading: true, progress: 50, downloaded_bytes: 100, total_bytes: 200 },
      { downloading: false, progress: 100, downloaded_bytes: 200, total_bytes: 200, downloaded_file: '/u/wexmoor-windows-1.2.2.exe' },
    ]
    let polls = 0
    const get_update_progress = vi.fn(async () => {
      const s = polls === 0 ? { downloading: false, progress: 0, downloaded_bytes: 0, total_bytes: 0 } : steps[Math.min(polls - 1, steps.length - 1)]
      polls++
      return { success: true, downloaded_file: null, ...s }
    })
    window.desktopApi = {
      get_app_version: async () => ({ success: true, version: '1.2.1' }),
      get_update_progress,
      check_update: async () => ({ success: true, has_update: true, update: { version: '1.2.2', update_type: 'optional', download_url: 'https://x/y', file_size: 200 } }),
      download_update: async () => ({ success: true, message: '开始下载' }),
    }
    const w = mount(UpdatesView)
    await flushPromises()
    expect(w.find('[data-test="app-version"]').text()).toBe('1.2.1')
    await w.find('[data-test="check-update"]').trigger('click')
    await flushPromises()
    const download = w.findAll('button').find((b) => b.text() === '下载更新')!
    await download.trigger('click')
    await vi.advanceTimersByTimeAsync(0)
    expect(get_update_progress).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(1000)
    expect(w.find('[data-test="update-progress"]').text()).toContain('50%')
    await vi.advanceTimersByTimeAsync(1000)
    expect(w.text()).toContain('下载完成，可以安装')
    const calls = get_update_progress.mock.calls.length
    await vi.advanceTimersByTimeAsync(10000)
    expect(get_update_progress.mock.calls.length).toBe(calls)
    const install = w.findAll('button').find((b) => b.text() === '安装并重启')!
    expect(install.attributes('disabled')).toBeUndefined()
    w.unmount()
  })
})

describe('report list', () => {
  it('refreshes while a report is being written and stops once it is done', async () => {
    vi.useFakeTimers()
    const row = (status: string) => ({ id: 'report_1', status, report_type: 'daily', title: '日报 2025-03-01 ~ 2025-03-01', start_date: '2025-03-01', end_date: '2025-03-01', created_at: '2025-03-01T10:00:00.000+08:00' })
    const states = ['pending', 'running', 'completed']
    let calls = 0
    const get_reports = vi.fn(async () => ({ success: true, reports: [row(states[Math.min(calls++, 2)])], total: 1, page: 1, limit: 20, pages: 1 }))
    window.desktopApi = { get_reports }
    const w = mount(ReportsView)
    await flushPromises()
    const refreshing = () => w.text().includes('有报告正在生成，列表自动刷新中')
    expect(get_reports).toHaveBeenCalledTimes(1)
    expect(refreshing()).toBe(true)
    await vi.advanceTimersByTimeAsync(3000)
    expect(get_reports).toHaveBeenCalledTimes(2)
    expect(refreshing()).toBe(true)
    await vi.advanceTimersByTimeAsync(3000)
    expect(get_reports).toHaveBeenCalledTimes(3)
    expect(refreshing()).toBe(false)
    await vi.advanceTimersByTimeAsync(30000)
    expect(get_reports).toHaveBeenCalledTimes(3)
    w.unmount()
  })

  it('a failed listing shows the cloud message as it came', async () => {
    window.desktopApi = { get_reports: async () => ({ success: false, message: '请求失败: 连接超时' }) }
    const w = mount(ReportsView)
    await flushPromises()
    expect(w.text()).toContain('请求失败: 连接超时')
    w.unmount()
  })
})
