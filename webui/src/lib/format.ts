// Small display helpers shared by the screens.
import type { ReportStatus, ReportType } from '../api/types'

/** The status ring comes oldest first; the dashboard shows the newest line on top. */
export function newestFirst(lines: readonly string[]): string[] {
  return [...lines].reverse()
}

/** Splits "HH:MM:SS text" into its time and text; lines of another form keep the whole text. */
export function splitStatusLine(line: string): { time: string; text: string } {
  const m = /^(\d{2}:\d{2}:\d{2}) (.*)$/s.exec(line)
  return m ? { time: m[1], text: m[2] } : { time: '', text: line }
}

export function formatDuration(totalSeconds: number): string {
  const s = Math.max(0, Math.floor(Number(totalSeconds) || 0))
  const h = Math.floor(s / 3600)
  const m = Math.floor((s % 3600) / 60)
  const sec = s % 60
  if (h > 0) return `${h} 小时 ${m} 分钟`
  if (m > 0) return sec > 0 ? `${m} 分钟 ${sec} 秒` : `${m} 分钟`
  return `${sec} 秒`
}

export function formatBytes(bytes: number): string {
  const b = Math.max(0, Number(bytes) || 0)
  if (b < 1024) return `${b} B`
  if (b < 1024 * 1024) return `${(b / 1024).toFixed(1)} KB`
  return `${(b / 1024 / 1024).toFixed(1)} MB`
}

export const REPORT_TYPE_LABELS: Record<ReportType, string> = {
  daily: '日报',
  weekly: '周报',
  monthly: '月报',
}

export function reportTypeLabel(type: string): string {
  return REPORT_TYPE_LABELS[type as ReportType] ?? '报告'
}

const STATUS_LABELS: Record<ReportStatus, string> = {
  pending: '排队中',
  running: '生成中',
  completed: '已完成',
  failed: '失败',
}

export function reportStatusLabel(status: string): string {
  return STATUS_LABELS[status as ReportStatus] ?? status
}

/** Element Plus tag colour for a report state. */
export function reportStatusTone(status: string): 'info' | 'warning' | 'success' | 'danger' {
  if (status === 'completed') return 'success'
  if (status === 'failed') return 'danger'
  if (status === 'running') return 'warning'
  return 'info'
}

/** Reports still being written; the list refreshes while any is in this state. */
export function isReportUnfinished(status: string): boolean {
  return status === 'pending' || status === 'running'
}

const TRIGGER_LABELS: Record<string, string> = {
  schedule: '定时截图',
  web_button: '立即截图',
  enter_key: '回车键截图',
}

/** The capture trigger in words; a name this page does not know is shown as it came. */
export function triggerLabel(trigger: string | undefined): string {
  if (!trigger || trigger === '未知') return '未知'
  return TRIGGER_LABELS[trigger] ?? trigger
}

/** The file name the day list shows ("log_3"), also for the detail of a cloud record. */
export function entryFileName(fileName: string | undefined): string {
  return (fileName ?? '').replace(/^cloud_log_/, 'log_')
}

/** A file name for the PDF of a report: safe on every file system. */
export function pdfFileName(title: string): string {
  const cleaned = title.replace(/[\\/:*?"<>|\s~]+/g, '_').replace(/^_+|_+$/g, '')
  return `${cleaned || 'report'}.pdf`
}
