import { describe, expect, it } from 'vitest'
import { readProgress } from './update'
import type { UpdateProgress } from '../api/types'

const base: UpdateProgress = { success: true, downloading: false, progress: 0, downloaded_bytes: 0, total_bytes: 0, downloaded_file: null }

describe('readProgress', () => {
  it.each<[Partial<UpdateProgress>, string, number, string]>([
    [{}, 'idle', 0, ''],
    [{ downloading: true, progress: 42, downloaded_bytes: 42, total_bytes: 100 }, 'downloading', 42, '正在下载 42%'],
    // No size known: the bar stays at 0 until the end.
    [{ downloading: true, progress: 0, downloaded_bytes: 5000, total_bytes: 0 }, 'downloading', 0, '正在下载…'],
    // More bytes than announced: the figure passes 100, the bar does not.
    [{ downloading: true, progress: 130, downloaded_bytes: 130, total_bytes: 100 }, 'downloading', 100, '正在下载 100%'],
    [{ progress: 100, downloaded_file: '/data/updates/wexmoor-windows-1.2.2.exe' }, 'done', 100, '下载完成，可以安装'],
    [{ progress: -1 }, 'failed', 0, '下载失败，请重试'],
  ])('%j', (p, state, percent, text) => {
    expect(readProgress({ ...base, ...p })).toEqual({ state, percent, text })
  })
})
