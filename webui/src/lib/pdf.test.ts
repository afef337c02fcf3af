import { afterEach, describe, expect, it, vi } from 'vitest'
import { savePdf } from './pdf'

const blob = () => new Blob(['%PDF-1.4 test'], { type: 'application/pdf' })

function setTransport(mode: 'window' | 'browser') {
  Object.defineProperty(window, 'desktopApiTransport', { value: mode, configurable: true })
}

afterEach(() => {
  delete window.desktopApi
  delete (window as { desktopApiTransport?: string }).desktopApiTransport
  vi.restoreAllMocks()
})

describe('savePdf', () => {
  it('in the window asks for a path and hands the PDF over as Base64', async () => {
    setTransport('window')
    const save = vi.fn(async (_b64: unknown, path: unknown) => ({ success: true, path }))
    const choose = vi.fn(async () => ({ success: true, path: '/home/u/日报.pdf' }))
    window.desktopApi = { select_pdf_save_path: choose, save_pdf_to_path: save }
    expect(await savePdf(blob(), '日报.pdf')).toBe('已保存到 /home/u/日报.pdf')
    expect(choose).toHaveBeenCalledWith('日报.pdf')
    const [data, path] = save.mock.calls[0]
    expect(path).toBe('/home/u/日报.pdf')
    const b64 = String(data).split(',')[1]
    expect(atob(b64)).toBe('%PDF-1.4 test')
  })

  it('in the window a cancelled dialog saves nothing and says nothing', async () => {
    setTransport('window')
    const save = vi.fn()
    window.desktopApi = { select_pdf_save_path: async () => ({ success: false, message: '用户取消' }), save_pdf_to_path: save }
    expect(await savePdf(blob(), 'a.pdf')).toBeNull()
    expect(save).not.toHaveBeenCalled()
  })

  it('in the window a failed save shows the program message', async () => {
    setTransport('window')
    window.desktopApi = {
      select_pdf_save_path: async () => ({ success: true, path: '/ro/a.pdf' }),
      save_pdf_to_path: async () => ({ success: false, message: '保存失败：Permission denied' }),
    }
    await expect(savePdf(blob(), 'a.pdf')).rejects.toThrow('保存失败：Permission denied')
  })

  it('in browser mode downloads the file and calls nothing', async () => {
    setTransport('browser')
    const choose = vi.fn()
    window.desktopApi = { select_pdf_save_path: choose }
    const created = vi.fn(() => 'blob:x')
    Object.assign(URL, { createObjectURL: created, revokeObjectURL: vi.fn() })
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {})
    expect(await savePdf(blob(), '周报.pdf')).toBe('已开始下载 周报.pdf')
    expect(click).toHaveBeenCalledTimes(1)
    expect(choose).not.toHaveBeenCalled()
  })
})
