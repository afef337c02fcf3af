import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import RecordingControl from './RecordingControl.vue'
import PrivateWindowsSettings from './PrivateWindowsSettings.vue'
import type { RecordingState } from '../api/types'

afterEach(() => {
  delete window.desktopApi
})

const recording: RecordingState = {
  success: true,
  paused: false,
  pause_text: '',
  paused_until: null,
  last_capture_at: '2025-03-01T09:28:00.000+08:00',
  next_capture_at: '2025-03-01T09:30:00.000+08:00',
  hold_reason: '',
}

describe('recording control', () => {
  it('resumes a pause the program reports, and shows its words', async () => {
    const calls: unknown[] = []
    let state: RecordingState = { ...recording, paused: true, pause_text: '已暂停，至 10:30', paused_until: '2025-03-01T10:30:00.000+08:00' }
    window.desktopApi = {
      get_recording_state: async () => state,
      resume_recording: async () => {
        calls.push('resume')
        state = { ...recording, message: '已恢复记录' } as RecordingState
        return state
      },
    }
    const w = mount(RecordingControl)
    await flushPromises()
    expect(w.find('[data-test="recording-indicator"]').text()).toBe('已暂停，至 10:30')
    await w.find('[data-test="resume-recording"]').trigger('click')
    await flushPromises()
    expect(calls).toEqual(['resume'])
    expect(w.find('[data-test="recording-indicator"]').text()).toBe('记录中')
    expect(w.find('[data-test="recording-next"]').text()).toMatch(/^下次截图 \d\d:\d\d$/)
    w.unmount()
  })
})

describe('private windows settings', () => {
  it('adds an entry and saves the whole list', async () => {
    const saved: unknown[] = []
    window.desktopApi = {
      get_private_windows: async () => ({ success: true, apps: ['KeePass'], title_patterns: ['无痕'] }),
      save_private_windows: async (list: unknown) => {
        saved.push(list)
        return { success: true, message: '隐私窗口列表已保存', ...(list as object) }
      },
    }
    const w = mount(PrivateWindowsSettings)
    await flushPromises()
    const input = w.find('input[data-test="private-add-title_patterns"]')
    await input.setValue('网上银行')
    await input.trigger('keyup', { key: 'Enter' })
    await input.setValue(' 无痕 ')  // already there: not added twice
    await input.trigger('keyup', { key: 'Enter' })
    await w.find('[data-test="private-save"]').trigger('click')
    await flushPromises()
    expect(saved).toEqual([{ apps: ['KeePass'], title_patterns: ['无痕', '网上银行'] }])
  })

  it('shows the program reason when the list is refused', async () => {
    window.desktopApi = {
      get_private_windows: async () => ({ success: false, message: '隐私窗口列表缺少 apps 或 title_patterns' }),
    }
    const w = mount(PrivateWindowsSettings)
    await flushPromises()
    expect(w.text()).toContain('隐私窗口列表缺少 apps 或 title_patterns')
  })
})
