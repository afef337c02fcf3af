// Reads the update manager's progress for the progress bar.
import type { UpdateProgress } from '../api/types'

export type DownloadState = 'idle' | 'downloading' | 'done' | 'failed'

export interface ProgressView {
  state: DownloadState
  /** 0..100 for the bar; the raw figure may pass 100 when the server sent more than announced. */
  percent: number
  text: string
}

export function readProgress(p: UpdateProgress): ProgressView {
  const raw = Number(p.progress) || 0
  if (p.downloading) {
    const percent = Math.min(100, Math.max(0, raw))
    const known = p.total_bytes > 0
    return { state: 'downloading', percent, text: known ? `正在下载 ${percent}%` : '正在下载…' }
  }
  if (raw < 0) return { state: 'failed', percent: 0, text: '下载失败，请重试' }
  if (raw >= 100 && p.downloaded_file) return { state: 'done', percent: 100, text: '下载完成，可以安装' }
  return { state: 'idle', percent: 0, text: '' }
}
