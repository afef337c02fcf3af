import { describe, expect, it } from 'vitest'
import { clockTime, indicator } from './recording'
import type { RecordingState } from '../api/types'

const base: RecordingState = {
  success: true,
  paused: false,
  pause_text: '',
  paused_until: null,
  last_capture_at: '2025-03-01T09:28:00.000+08:00',
  next_capture_at: '2025-03-01T09:30:00.000+08:00',
  hold_reason: '',
}

// The expected times in the local zone of the run.
const local = (iso: string) => {
  const d = new Date(iso)
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`
}

describe('recording indicator', () => {
  it('tells the last and the next capture while recording', () => {
    expect(indicator(base)).toEqual({
      text: '记录中',
      tone: 'success',
      last: `上次截图 ${local(base.last_capture_at!)}`,
      next: `下次截图 ${local(base.next_capture_at!)}`,
    })
  })

  it('shows the pause as the program words it, with its end', () => {
    const paused = { ...base, paused: true, pause_text: '已暂停，至 10:30', paused_until: '2025-03-01T10:30:00.000+08:00', next_capture_at: '2025-03-01T10:30:00.000+08:00' }
    expect(indicator(paused).text).toBe('已暂停，至 10:30')
    expect(indicator(paused).next).toBe(`恢复于 ${local(paused.next_capture_at)}`)
    expect(indicator({ ...paused, paused_until: null, next_capture_at: null, pause_text: '已暂停，直到手动恢复' }).next).toBe('直到手动恢复')
  })

  it('says why nothing is recorded before the device is bound', () => {
    const held = { ...base, last_capture_at: null, next_capture_at: null, hold_reason: '本机尚未绑定到当前用户，绑定设备后开始记录' }
    expect(indicator(held)).toMatchObject({ text: '本机尚未绑定到当前用户，绑定设备后开始记录', tone: 'info', last: '尚未截图', next: '' })
  })

  it('takes nothing that is not a time', () => {
    expect(clockTime(null)).toBe('')
    expect(clockTime('gestern')).toBe('')
  })
})
