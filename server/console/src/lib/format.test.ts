import { describe, expect, it } from 'vitest'
import { daysBetween, durationText, rangeOf, timeText } from './format'

describe('rangeOf', () => {
  it.each([
    ['week', '2026-12-21', '2026-12-21', '2026-12-27'], // a Monday
    ['week', '2026-12-27', '2026-12-21', '2026-12-27'], // a Sunday
    ['week', '2026-01-01', '2025-12-29', '2026-01-04'], // across the year
    ['month', '2024-02-10', '2024-02-01', '2024-02-29'], // leap year
    ['month', '2026-12-31', '2026-12-01', '2026-12-31'],
  ] as const)('%s of %s is %s to %s', (kind, day, start, end) => {
    expect(rangeOf(kind, day)).toEqual({ start, end })
  })
})

describe('daysBetween', () => {
  it('includes both ends', () => expect(daysBetween('2026-02-27', '2026-03-02')).toEqual(['2026-02-27', '2026-02-28', '2026-03-01', '2026-03-02']))
  it('is empty for a reversed range', () => expect(daysBetween('2026-03-02', '2026-03-01')).toEqual([]))
})

describe('texts', () => {
  it.each([
    [59, '59 秒'],
    [60, '1 分钟'],
    [3725, '1 小时 2 分钟'],
  ])('durationText(%d)', (s, text) => expect(durationText(s)).toBe(text))
  it('shows a time stamp without zone and milliseconds', () => {
    expect(timeText('2026-12-21T09:05:01.123+08:00')).toBe('2026-12-21 09:05:01')
    expect(timeText(null)).toBe('—')
  })
})
