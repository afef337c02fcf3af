import { afterEach, describe, expect, it, vi } from 'vitest'
import { api, ApiCallError, ApiFailure, BridgeMissingError, BRIDGE_MISSING_TEXT, errorText, expectSuccess, succeeded, transport } from './client'

function installBridge(ops: Record<string, (...args: unknown[]) => Promise<unknown>>, mode?: string) {
  window.desktopApi = ops
  if (mode) (window as { desktopApiTransport?: string }).desktopApiTransport = mode
}

afterEach(() => {
  delete window.desktopApi
  delete (window as { desktopApiTransport?: string }).desktopApiTransport
})

describe('api client', () => {
  it('passes positional arguments through and returns the answer as it came', async () => {
    const get_reports = vi.fn(async (page: unknown, limit: unknown) => ({ success: true, reports: [], total: 0, page, limit, pages: 1 }))
    installBridge({ get_reports })
    const r = await api.get_reports(2, 20)
    expect(get_reports).toHaveBeenCalledWith(2, 20)
    expect(r).toEqual({ success: true, reports: [], total: 0, page: 2, limit: 20, pages: 1 })
  })

  it('without a bridge fails with the Chinese notice instead of a blank page', async () => {
    await expect(api.get_bootstrap()).rejects.toBeInstanceOf(BridgeMissingError)
    await expect(api.get_bootstrap()).rejects.toThrow(BRIDGE_MISSING_TEXT)
  })

  it('turns a rejected call into an error that keeps the dispatcher text', async () => {
    installBridge({ get_log_day: async () => Promise.reject(new Error("get_log_day() missing required argument 'day_key'")) })
    const failure = await api.get_log_day('2025-03-01').catch((e: unknown) => e)
    expect(failure).toBeInstanceOf(ApiCallError)
    expect((failure as ApiCallError).operation).toBe('get_log_day')
    expect(errorText(failure)).toBe("调用失败：get_log_day() missing required argument 'day_key'")
  })

  it('reports an operation the bridge lacks', async () => {
    installBridge({})
    await expect(api.capture_now()).rejects.toThrow('unknown operation: capture_now')
  })

  it('reads the transport only where it is the window', () => {
    installBridge({}, 'window')
    expect(transport()).toBe('window')
    ;(window as { desktopApiTransport?: string }).desktopApiTransport = 'browser'
    expect(transport()).toBe('browser')
  })
})

describe('result shapes', () => {
  it.each([
    [{ success: true }, true],
    [{ success: false, message: '报告不存在' }, false],
    [{ ok: true, message: '截图任务已提交' }, true],
    [{ ok: false, message: '当前平台不支持开机自启' }, false],
    [{ ok: true, success: false }, true],
    [null, false],
  ])('succeeded(%j) is %s', (result, expected) => {
    expect(succeeded(result as never)).toBe(expected)
  })

  it('expectSuccess hands back a good answer and throws the program message for a bad one', () => {
    const good = { success: true, report_id: 'report_1', message: '报告生成任务已创建' }
    expect(expectSuccess(good)).toBe(good)
    const bad = { ok: false, message: '客户端配置为只读，请在管理后台修改云端统一配置' }
    const e = (() => {
      try {
        expectSuccess(bad)
      } catch (err) {
        return err
      }
    })()
    expect(e).toBeInstanceOf(ApiFailure)
    expect(errorText(e)).toBe('客户端配置为只读，请在管理后台修改云端统一配置')
    expect((e as ApiFailure).result).toBe(bad)
  })

  it('falls back to a generic text only when the answer has no message', () => {
    expect(() => expectSuccess({ success: false }, '检查更新失败')).toThrow('检查更新失败')
    expect(() => expectSuccess({ success: false, message: '' }, '检查更新失败')).toThrow('检查更新失败')
  })

  it.each([
    ['文件校验失败，请重新下载', '文件校验失败，请重新下载'],
    [new Error('网络错误'), '网络错误'],
    [42, '未知错误'],
  ])('errorText(%j)', (input, text) => {
    expect(errorText(input)).toBe(text)
  })
})
