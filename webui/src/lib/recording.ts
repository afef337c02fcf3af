// What the recording indicator says, from the program's recording state.
import type { RecordingState } from '../api/types'

/** "hh:mm" of a local ISO time; "" for none or text that is not a time. */
export function clockTime(iso: string | null | undefined): string {
  if (!iso) return ''
  const d = new Date(iso)
  if (Number.isNaN(d.getTime())) return ''
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`
}

export type IndicatorTone = 'success' | 'warning' | 'info'

export interface Indicator {
  /** The headline: "记录中", "已暂停，至 hh:mm", or why nothing is recorded. */
  text: string
  tone: IndicatorTone
  last: string
  next: string
}

export function indicator(state: RecordingState): Indicator {
  const last = clockTime(state.last_capture_at)
  const next = clockTime(state.next_capture_at)
  const times = { last: last ? `上次截图 ${last}` : '尚未截图', next: next ? `下次截图 ${next}` : '' }
  if (state.paused) return { text: state.pause_text || '已暂停', tone: 'warning', ...times, next: next ? `恢复于 ${next}` : '直到手动恢复' }
  if (state.hold_reason) return { text: state.hold_reason, tone: 'info', ...times, next: '' }
  return { text: '记录中', tone: 'success', ...times }
}

export const PAUSE_CHOICES = [
  { duration: '15m', label: '暂停 15 分钟' },
  { duration: '1h', label: '暂停 1 小时' },
  { duration: 'tomorrow', label: '暂停到明天' },
  { duration: 'indefinite', label: '暂停直到恢复' },
] as const
