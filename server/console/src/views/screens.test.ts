// The screens on the in-memory API: what each role can do and how failures read.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import App from '../App.vue'
import { router } from '../router'
import { createMockServer } from '../mock/mockServer'
import { session, signedOut } from '../state/session'

let server: ReturnType<typeof createMockServer>
let wrapper: VueWrapper | null = null

async function settle() {
  for (let i = 0; i < 5; i++) {
    await flushPromises()
    await new Promise((r) => setTimeout(r, 0))
  }
}

// Lazy screens load through dynamic imports: wait for the condition, not for a time.
async function until(cond: () => boolean, what: string) {
  for (let i = 0; i < 200 && !cond(); i++) await settle()
  expect(cond(), what).toBe(true)
}

async function open(path: string) {
  await router.push(path)
  await settle()
}

async function signIn(username: string, password: string) {
  await open('/login')
  await wrapper!.find('[data-test="username"]').setValue(username)
  await wrapper!.find('[data-test="password"]').setValue(password)
  await wrapper!.find('form').trigger('submit')
  await settle()
}

beforeEach(async () => {
  server = createMockServer()
  vi.stubGlobal('fetch', server.fetch)
  vi.stubGlobal('ResizeObserver', class { observe() {} disconnect() {} })
  signedOut()
  session.checked = false
  wrapper = mount(App, { global: { plugins: [router] }, attachTo: document.body })
  await open('/users')
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.unstubAllGlobals()
})

describe('console screens', () => {
  it('sends an unsigned visitor to sign-in and a wrong password gets the server\'s text', async () => {
    expect(router.currentRoute.value.path).toBe('/login')
    await signIn('admin', 'wrong')
    expect(wrapper!.find('[data-test="error-message"]').text()).toBe('用户名或密码错误')
    expect(router.currentRoute.value.path).toBe('/login')
  })

  it('lets an administrator approve a waiting device', async () => {
    await signIn('admin', 'mock-admin')
    await until(() => wrapper!.find('[data-test="pending-table"] [data-test="approve"]').exists(), 'the waiting device')
    expect(router.currentRoute.value.path).toBe('/users')
    expect(wrapper!.find('[data-test="users-table"]').text()).toContain('张三')
    const approve = wrapper!.find('[data-test="pending-table"] [data-test="approve"]')
    await approve.trigger('click')
    await settle()
    expect(server.state.devices.find((d) => d.device_name === '会议室电脑')?.state).toBe('bound')
    expect(server.state.audit[0].action).toBe('device_approve')
  })

  it('gives a viewer no enabled control that changes anything', async () => {
    await signIn('viewer', 'mock-viewer')
    await until(() => wrapper!.find('[data-test="approve"]').exists(), 'the users screen')
    for (const test of ['add-user', 'import-users', 'user-toggle', 'approve']) {
      const el = wrapper!.find(`[data-test="${test}"]`)
      expect(el.exists(), test).toBe(true)
      expect(el.attributes('disabled'), test).toBeDefined()
    }
    await open('/settings')
    await until(() => wrapper!.find('[data-test="save-settings"]').exists(), 'the settings screen')
    expect(wrapper!.find('[data-test="save-settings"]').attributes('disabled')).toBeDefined()
    await open('/updates')
    await until(() => wrapper!.find('[data-test="publish"]').exists(), 'the updates screen')
    expect(wrapper!.find('[data-test="publish"]').attributes('disabled')).toBeDefined()
  })

  it('shows the stored key masked only and previews what a desktop receives', async () => {
    await signIn('admin', 'mock-admin')
    await open('/settings')
    await until(() => wrapper!.find('[data-test="key-masked"]').exists(), 'the settings screen')
    const masked = wrapper!.find('[data-test="key-masked"]').text()
    expect(masked).toBe('ark-********abcd')
    expect(wrapper!.html()).not.toContain(server.state.settings.ark_api_key)
    expect(wrapper!.find('[data-test="preview"]').text()).toContain('120 秒')
  })

  it('reads a lost connection in plain words with the original behind 详情', async () => {
    await signIn('admin', 'mock-admin')
    server.state.offline = true
    await open('/devices')
    await until(() => wrapper!.find('[data-test="error-message"]').exists(), 'the failure')
    expect(wrapper!.find('[data-test="error-message"]').text()).toBe('无法连接服务器，请检查网络或稍后重试')
    expect(wrapper!.find('[data-test="error-detail"]').exists()).toBe(false)
    await wrapper!.find('[data-test="error-detail-toggle"]').trigger('click')
    expect(wrapper!.find('[data-test="error-detail"]').text()).toContain('Failed to fetch')
  })
})
