import { describe, expect, it } from 'vitest'
import { explainError, explainLine } from './errors'

describe('explainError', () => {
  it.each([
    ["请求失败: Failed to connect to 127.0.0.1 port 17419 after 0 ms: Couldn't connect to server", '无法连接云端服务', true],
    ['Operation timed out after 30001 milliseconds with 0 bytes received', '连接超时，云端服务没有及时响应', true],
    ['读取云端记录失败：SSL certificate problem: unable to get local issuer certificate', '读取云端记录失败：证书校验失败，无法安全连接云端服务', true],
    ['保存失败：No space left on device', '保存失败：磁盘空间不足', false],
    ['Could not resolve host: cloud.example.com', '无法连接云端服务', true],
    ['读取云端记录失败：Send failure: Broken pipe', '读取云端记录失败：无法连接云端服务', true],
  ])('%s', (raw, text, offline) => {
    const r = explainError(raw)
    expect(r.text).toBe(text)
    expect(r.detail).toBe(raw)
    expect(r.offline).toBe(offline)
  })

  it('shows the program\'s own Chinese texts as they are', () => {
    expect(explainError('请先登录')).toEqual({ text: '请先登录', detail: null, offline: false })
    expect(explainError('连接超时，请稍后重试')).toEqual({ text: '连接超时，请稍后重试', detail: null, offline: false })
  })

  it('never shows a bare English text', () => {
    expect(explainError(new Error('boom'))).toEqual({ text: '操作失败', detail: 'boom', offline: false })
  })
})

describe('explainLine', () => {
  it('rewords known failures and leaves every other line alone', () => {
    expect(explainLine('上传失败: Could not resolve host: x').text).toBe('上传失败：无法连接云端服务')
    expect(explainLine('WebView console started')).toEqual({ text: 'WebView console started', detail: null, offline: false })
  })
})
