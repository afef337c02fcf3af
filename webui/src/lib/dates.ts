// Local calendar dates as the program writes them: YYYY-MM-DD, YYYY-MM.
import type { ReportType } from '../api/types'

const pad = (n: number) => String(n).padStart(2, '0')

export function dateKey(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`
}

export function monthKey(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}`
}

/** Reads YYYY-MM-DD as a local date; null when it is not a real day. */
export function parseDateKey(text: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text)
  if (!m) return null
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]))
  return dateKey(d) === text ? d : null
}

export function addDays(d: Date, days: number): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + days)
}

export interface DateRange {
  start_date: string
  end_date: string
}

/** The range a report of this type covers around the chosen day: the day, its Monday-to-Sunday week, or its month. */
export function reportRange(type: ReportType, day: Date): DateRange {
  if (type === 'weekly') {
    const fromMonday = (day.getDay() + 6) % 7
    const monday = addDays(day, -fromMonday)
    return { start_date: dateKey(monday), end_date: dateKey(addDays(monday, 6)) }
  }
  if (type === 'monthly') {
    const first = new Date(day.getFullYear(), day.getMonth(), 1)
    const last = new Date(day.getFullYear(), day.getMonth() + 1, 0)
    return { start_date: dateKey(first), end_date: dateKey(last) }
  }
  return { start_date: dateKey(day), end_date: dateKey(day) }
}

/** A range the user picked by hand: both ends present and in order. */
export function rangeProblem(range: Partial<DateRange>): string | null {
  const start = range.start_date ? parseDateKey(range.start_date) : null
  const end = range.end_date ? parseDateKey(range.end_date) : null
  if (!start || !end) return '请选择开始和结束日期'
  if (start > end) return '开始日期不能晚于结束日期'
  return null
}
