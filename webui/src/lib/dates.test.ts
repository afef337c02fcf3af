import { describe, expect, it } from 'vitest'
import { dateKey, localDateTime, parseDateKey, rangeProblem, reportRange } from './dates'
import type { ReportType } from '../api/types'

const day = (y: number, m: number, d: number) => new Date(y, m - 1, d)

describe('reportRange', () => {
  it.each<[ReportType, Date, string, string]>([
    ['daily', day(2025, 3, 1), '2025-03-01', '2025-03-01'],
    ['weekly', day(2025, 3, 5), '2025-03-03', '2025-03-09'], // Wednesday
    ['weekly', day(2025, 3, 3), '2025-03-03', '2025-03-09'], // Monday starts its own week
    ['weekly', day(2025, 3, 9), '2025-03-03', '2025-03-09'], // Sunday ends it
    ['weekly', day(2025, 1, 1), '2024-12-30', '2025-01-05'], // across the year end
    ['monthly', day(2024, 2, 10), '2024-02-01', '2024-02-29'], // leap year
    ['monthly', day(2025, 2, 28), '2025-02-01', '2025-02-28'],
    ['monthly', day(2024, 12, 31), '2024-12-01', '2024-12-31'],
  ])('%s around %s', (type, anchor, start, end) => {
    expect(reportRange(type, anchor)).toEqual({ start_date: start, end_date: end })
  })
})

describe('rangeProblem', () => {
  it.each([
    [{ start_date: '2025-03-01', end_date: '2025-03-07' }, null],
    [{ start_date: '2025-03-01', end_date: '2025-03-01' }, null],
    [{ start_date: '2025-03-01' }, '请选择开始和结束日期'],
    [{ start_date: '', end_date: '2025-03-01' }, '请选择开始和结束日期'],
    [{ start_date: '2025-02-30', end_date: '2025-03-01' }, '请选择开始和结束日期'],
    [{ start_date: '2025-03-08', end_date: '2025-03-01' }, '开始日期不能晚于结束日期'],
  ])('%j', (range, problem) => {
    expect(rangeProblem(range)).toBe(problem)
  })

  it('parses only real days', () => {
    expect(parseDateKey('2024-02-29')).not.toBeNull()
    expect(parseDateKey('2025-02-29')).toBeNull()
    expect(parseDateKey('2025-3-1')).toBeNull()
  })
})

describe('localDateTime', () => {
  it('shows times in the local zone', () => {
    const d = new Date('2026-12-21T06:42:08.364+00:00')
    const p = (n: number) => String(n).padStart(2, '0')
    expect(localDateTime('2026-12-21T06:42:08.364+00:00')).toBe(`${dateKey(d)} ${p(d.getHours())}:${p(d.getMinutes())}:08`)
    expect(localDateTime('2026-12-21 08:00:00')).toBe('2026-12-21 08:00:00')
    expect(localDateTime('')).toBe('—')
    expect(localDateTime('soon')).toBe('soon')
  })
})
