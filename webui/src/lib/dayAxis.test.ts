import { describe, expect, it } from 'vitest'
import { axisPercent, axisTicks, axisWindow, highlightParts } from './dayAxis'
import type { RecordPreview } from '../api/types'

const at = (second: number | null) => ({ second_of_day: second }) as RecordPreview

describe('day axis', () => {
  it('covers the activity in whole hours, at least six', () => {
    expect(axisWindow([at(9 * 3600 + 10), at(17 * 3600 + 5)], [])).toEqual({ startHour: 9, endHour: 18 })
    expect(axisWindow([at(10 * 3600)], [])).toEqual({ startHour: 7, endHour: 13 })
    expect(axisWindow([at(23 * 3600 + 59 * 60)], [])).toEqual({ startHour: 18, endHour: 24 })
    expect(axisWindow([at(null)], [])).toEqual({ startHour: 8, endHour: 20 })
    expect(axisWindow([at(12 * 3600)], [{ start_second: 2 * 3600, end_second: 3 * 3600, start: '', end: '', duration: 3600 }]).startHour).toBe(2)
  })

  it('places seconds and labels hours', () => {
    const w = { startHour: 9, endHour: 18 }
    expect(axisPercent(w, 9 * 3600)).toBe(0)
    expect(axisPercent(w, 13.5 * 3600)).toBe(50)
    expect(axisPercent(w, 20 * 3600)).toBe(100)
    expect(axisTicks(w)).toEqual([9, 11, 13, 15, 17])
  })

  it('marks every match of the query in any case', () => {
    expect(highlightParts('Budget 评审：budget 表', 'BUDGET')).toEqual([
      { text: 'Budget', hit: true },
      { text: ' 评审：', hit: false },
      { text: 'budget', hit: true },
      { text: ' 表', hit: false },
    ])
    expect(highlightParts('无', '')).toEqual([{ text: '无', hit: false }])
  })
})
