// Dates are the server's local dates ("%Y-%m-%d"); durations are whole seconds.

export function dateText(d: Date): string {
  const p = (n: number) => String(n).padStart(2, '0')
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`
}

/** The first and last day of the week (Monday first) or the month that holds `day`. */
export function rangeOf(kind: 'week' | 'month', day: string): { start: string; end: string } {
  const [y, m, d] = day.split('-').map(Number)
  if (kind === 'month') return { start: dateText(new Date(y, m - 1, 1)), end: dateText(new Date(y, m, 0)) }
  const date = new Date(y, m - 1, d)
  const back = (date.getDay() + 6) % 7
  return { start: dateText(new Date(y, m - 1, d - back)), end: dateText(new Date(y, m - 1, d - back + 6)) }
}

/** Every day from start to end, both included. */
export function daysBetween(start: string, end: string): string[] {
  const [y, m, d] = start.split('-').map(Number)
  const out: string[] = []
  for (let i = 0; ; i++) {
    const t = dateText(new Date(y, m - 1, d + i))
    if (t > end || i > 400) break
    out.push(t)
  }
  return out
}

export function durationText(seconds: number): string {
  const s = Math.max(0, Math.round(seconds))
  const h = Math.floor(s / 3600)
  const m = Math.floor((s % 3600) / 60)
  if (h > 0) return `${h} 小时 ${m} 分钟`
  if (m > 0) return `${m} 分钟`
  return `${s} 秒`
}

export function bytesText(n: number): string {
  if (n >= 1024 * 1024) return `${(n / 1024 / 1024).toFixed(1)} MB`
  if (n >= 1024) return `${(n / 1024).toFixed(1)} KB`
  return `${n} B`
}

/** "2025-03-01T14:05:09.123+08:00" → "2025-03-01 14:05:09"; other texts as they are. */
export function timeText(iso: string | null | undefined): string {
  if (!iso) return '—'
  const m = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}:\d{2})/.exec(iso)
  return m ? `${m[1]} ${m[2]}` : iso
}
