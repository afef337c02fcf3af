// Hour-by-hour counts of one day for the timeline chart.
import type { TimelineData, TimelineEntry } from '../api/types'

/** The cloud's distribution for the day when it has one, else the entries counted by their local hour. */
export function hourCounts(day: string, timeline: TimelineData | null | undefined, entries: readonly TimelineEntry[]): number[] {
  const fromCloud = timeline?.days?.find((d) => d.date === day)?.hours
  if (fromCloud && fromCloud.length === 24) return fromCloud.map((n) => Number(n) || 0)
  const hours = new Array<number>(24).fill(0)
  for (const e of entries) {
    const h = /^(\d{2}):/.exec(e.time)
    if (h) hours[Math.min(23, Number(h[1]))]++
  }
  return hours
}

export const HOUR_LABELS = Array.from({ length: 24 }, (_, h) => `${String(h).padStart(2, '0')}时`)
