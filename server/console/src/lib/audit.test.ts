import { describe, expect, it } from 'vitest'
import { actionText, detailText } from './audit'

describe('audit texts', () => {
  it('names known actions in Chinese and shows others as sent', () => {
    expect(actionText('device_approve')).toBe('批准绑定')
    expect(actionText('something_new')).toBe('something_new')
  })

  it.each([
    [{ changed: ['interval_sec', 'ark_api_key'] }, '修改项：截图间隔、方舟 API Key'],
    [{ platform: 'windows', update_type: 'force', file_size: 2048, file_hash: 'ab'.repeat(32) }, '平台：windows；类型：强制更新；大小：2.0 KB；SHA-256：abababababab…'],
    [{ username: 'watcher', role: 'viewer' }, '账号：watcher；角色：只读'],
    [{ unknown: 3 }, 'unknown：3'],
    [{}, ''],
  ])('detailText(%j)', (detail, text) => expect(detailText(detail)).toBe(text))
})
