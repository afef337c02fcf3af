// Idle figures per day for the chart, from whatever daily records the service sends.
import type { IdleStatsData } from '../api/types'
import { addDays, dateKey } from './dates'

export interface IdleSeries {
  days: string[]
  minutes: number[]
  sessions: number[]
}

/** One point per day of the range, zero where the service has nothing; several devices of a day add up. */
export function idleSeries(data: IdleStatsData | null | undefined, endDay: Date, dayCount: number): IdleSeries {
  const days: string[] = []
  for (let i = dayCount - 1; i >= 0; i--) days.push(dateKey(addDays(endDay, -i)))
  const seconds = new Map<string, number>()
  const sessions = new Map<string, number>()
  for (const r of data?.records ?? []) {
    seconds.set(r.work_date, (seconds.get(r.work_date) ?? 0) + (Number(r.total_idle_seconds) || 0))
    sessions.set(r.work_date, (sessions.get(r.work_date) ?? 0) + (Number(r.idle_session_count) || 0))
  }
  return {
    days,
    minutes: days.map((d) => Math.round((seconds.get(d) ?? 0) / 6) / 10),
    sessions: days.map((d) => sessions.get(d) ?? 0),
  }
}
