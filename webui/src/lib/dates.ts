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

/** An ISO date and time from the program or the cloud, as the user's local "YYYY-MM-DD HH:mm:ss". */
export function localDateTime(value: unknown): string {
  const text = typeof value === 'string' ? value.trim() : ''
  if (!text) return '—'
  // A time without an offset is local already; Date would read a bare date as UTC.
  const d = new Date(/[zZ]|[+-]\d{2}:?\d{2}$/.test(text) || !text.includes('T') && !text.includes(' ') ? text : text.replace(' ', 'T'))
  if (Number.isNaN(d.getTime())) return text.replace('T', ' ').slice(0, 19)
  const p = (n: number) => String(n).padStart(2, '0')
  return `${dateKey(d)} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`
}
