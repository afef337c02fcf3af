import { describe, expect, it } from 'vitest'
import { hourCounts } from './timeline'
import { idleSeries } from './idle'
import { formatDuration, newestFirst, pdfFileName, splitStatusLine } from './format'
import { firstScreen } from '../state/session'

describe('status ring', () => {
  it('shows the newest line first and splits off its time', () => {
    const ring = ['09:00:00 WebView 控制台已启动，后台截图记录任务运行中', '09:00:02 正在立即截图记录']
    expect(newestFirst(ring).map(splitStatusLine)).toEqual([
      { time: '09:00:02', text: '正在立即截图记录' },
      { time: '09:00:00', text: 'WebView 控制台已启动，后台截图记录任务运行中' },
    ])
    expect(ring[0]).toMatch(/^09:00:00/)
  })
})

describe('first screen', () => {
  it.each([
    [{ loggedIn: false, needBind: false }, '/login'],
    [{ loggedIn: false, needBind: true }, '/login'],
    [{ loggedIn: true, needBind: true }, '/bind'],
    [{ loggedIn: true, needBind: false }, '/dashboard'],
  ])('%j', (b, screen) => {
    expect(firstScreen(b)).toBe(screen)
  })
})

describe('day chart', () => {
  const entries = [
    { id: '2', display_time: '2025-03-01 10:30:00', time: '10:30:00', file_name: 'log_2' },
    { id: '1', display_time: '2025-03-01 10:01:00', time: '10:01:00', file_name: 'log_1' },
    { id: '0', display_time: 'garbled', time: 'garbled', file_name: 'log_0' },
  ]
  it('takes the cloud distribution of that day', () => {
    const hours = Array.from({ length: 24 }, (_, h) => (h === 9 ? 5 : 0))
    expect(hourCounts('2025-03-01', { days: [{ date: '2025-03-01', count: 5, hours }] }, entries)).toEqual(hours)
  })
  it('counts the entries by local hour when the cloud has none, skipping unreadable times', () => {
    const counts = hourCounts('2025-03-01', null, entries)
    expect(counts[10]).toBe(2)
    expect(counts.reduce((a, b) => a + b, 0)).toBe(2)
  })
})

describe('idle chart', () => {
  it('gives every day of the range a point and adds up devices of one day', () => {
    const s = idleSeries(
      {
        records: [
          { work_date: '2025-03-03', total_idle_seconds: 600, idle_session_count: 1 },
          { work_date: '2025-03-03', total_idle_seconds: 300, idle_session_count: 2 },
          { work_date: '2025-03-01', total_idle_seconds: 90, idle_session_count: 1 },
        ],
      },
      new Date(2025, 2, 3),
      3,
    )
    expect(s).toEqual({ days: ['2025-03-01', '2025-03-02', '2025-03-03'], minutes: [1.5, 0, 15], sessions: [1, 0, 3] })
  })
  it('draws zeros when the service sent no daily records', () => {
    expect(idleSeries({ total_idle_seconds: 100 }, new Date(2025, 2, 3), 2).minutes).toEqual([0, 0])
  })
})

describe('formats', () => {
  it.each([
    [0, '0 秒'],
    [59, '59 秒'],
    [120, '2 分钟'],
    [125, '2 分钟 5 秒'],
    [3600 + 65, '1 小时 1 分钟'],
  ])('formatDuration(%d)', (s, text) => expect(formatDuration(s)).toBe(text))

  it.each([
    ['日报 2025-03-01 ~ 2025-03-01', '日报_2025-03-01_2025-03-01.pdf'],
    ['周报 a/b:c', '周报_a_b_c.pdf'],
    ['', 'report.pdf'],
  ])('pdfFileName(%j)', (title, name) => expect(pdfFileName(title)).toBe(name))
})
