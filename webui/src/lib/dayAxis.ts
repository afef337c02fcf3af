// Where a day's records and idle spans sit on the timeline's axis.
import type { IdleSpan, RecordPreview } from '../api/types'

export interface AxisWindow {
  startHour: number
  endHour: number
}

const MIN_HOURS = 6

/** The whole hours that hold the day's activity, at least six of them, within the day. */
export function axisWindow(entries: readonly RecordPreview[], spans: readonly IdleSpan[]): AxisWindow {
  const seconds = [
    ...entries.map((e) => e.second_of_day).filter((s): s is number => s !== null),
    ...spans.flatMap((s) => [s.start_second, s.end_second]),
  ]
  if (seconds.length === 0) return { startHour: 8, endHour: 20 }
  let start = Math.floor(Math.min(...seconds) / 3600)
  let end = Math.min(24, Math.ceil((Math.max(...seconds) + 1) / 3600))
  while (end - start < MIN_HOURS) {
    if (start > 0) start--
    if (end - start < MIN_HOURS && end < 24) end++
  }
  return { startHour: start, endHour: end }
}

/** A second of the day as a percentage of the window's width. */
export function axisPercent(w: AxisWindow, second: number): number {
  const from = w.startHour * 3600
  const span = (w.endHour - w.startHour) * 3600
  return Math.min(100, Math.max(0, ((second - from) / span) * 100))
}

/** Hour labels for the axis: every hour on a short window, fewer on a long one. */
export function axisTicks(w: AxisWindow): number[] {
  const hours = w.endHour - w.startHour
  const step = hours <= 8 ? 1 : hours <= 14 ? 2 : 3
  const ticks: number[] = []
  for (let h = w.startHour; h <= w.endHour; h += step) ticks.push(h)
  return ticks
}

/** Splits a text around every case-insensitive occurrence of the query, for highlighting without HTML. */
export function highlightParts(text: string, query: string): { text: string; hit: boolean }[] {
  const q = query.trim().toLowerCase()
  if (!q) return [{ text, hit: false }]
  const parts: { text: string; hit: boolean }[] = []
  const lower = text.toLowerCase()
  let at = 0
  for (let i = lower.indexOf(q); i !== -1; i = lower.indexOf(q, at)) {
    if (i > at) parts.push({ text: text.slice(at, i), hit: false })
    parts.push({ text: text.slice(i, i + q.length), hit: true })
    at = i + q.length
  }
  if (at < text.length) parts.push({ text: text.slice(at), hit: false })
  return parts
}
