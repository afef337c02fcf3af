import { describe, expect, it } from 'vitest'
import { maskKey, preview, toChange, trimText, validate, type SettingsForm } from './settings'
import { BOUNDS } from '../mock/mockServer'

const base: SettingsForm = {
  interval_sec: 120,
  mouse_idle_cycles: 10,
  ark_model: 'doubao-seed-2-0-mini-260215',
  analysis_prompt: '描述用户在做什么',
  report_system_prompt: '',
  key_action: 'keep',
  new_key: '',
}

describe('validate', () => {
  it.each<[string, Partial<SettingsForm>, string | null]>([
    ['a form within every bound', {}, null],
    ['the lowest interval', { interval_sec: 10 }, null],
    ['the highest interval', { interval_sec: 86400 }, null],
    ['an interval below the bound', { interval_sec: 9 }, '截图间隔'],
    ['an interval above the bound', { interval_sec: 86401 }, '截图间隔'],
    ['a fractional interval', { interval_sec: 30.5 }, '截图间隔'],
    ['no idle cycle', { mouse_idle_cycles: 0 }, '空闲判定周期'],
    ['too many idle cycles', { mouse_idle_cycles: 501 }, '空闲判定周期'],
    ['a model outside the list', { ark_model: ' doubao-seed-2-0-mini-260215' }, '模型列表'],
    ['a prompt of 16000 code points', { analysis_prompt: '字'.repeat(16000) }, null],
    ['a prompt of 16001 code points', { analysis_prompt: '😀'.repeat(16001) }, '分析提示词'],
    ['a new key of blanks', { key_action: 'replace', new_key: ' \u3000 ' }, 'API Key'],
    ['a new key with a line break', { key_action: 'replace', new_key: 'ab\ncd' }, '换行'],
  ])('%s', (_name, change, expected) => {
    const errors = validate({ ...base, ...change }, BOUNDS)
    if (expected === null) expect(errors).toEqual([])
    else expect(errors.join()).toContain(expected)
  })
})

describe('toChange', () => {
  it('sends no key to keep it, the empty text to remove it, the trimmed text to replace it', () => {
    expect('ark_api_key' in toChange(base)).toBe(false)
    expect(toChange({ ...base, key_action: 'remove' }).ark_api_key).toBe('')
    expect(toChange({ ...base, key_action: 'replace', new_key: '  sk-new \u3000' }).ark_api_key).toBe('sk-new')
  })
})

describe('maskKey', () => {
  it.each([
    ['', ''],
    ['short', '********'],
    ['ark-0123456789-wxyz', 'ark-********wxyz'],
  ])('%s → %s', (key, masked) => expect(maskKey(key)).toBe(masked))

  it('never shows the middle of a key', () => {
    expect(maskKey('ark-SECRET-MIDDLE-zzzz')).not.toContain('SECRET')
  })
})

describe('preview', () => {
  const line = (form: SettingsForm, key: string, stored = 'ark-********abcd') => preview(form, BOUNDS, stored).find((l) => l.key === key)!

  it('shows the stored key masked and the new one masked, never whole', () => {
    expect(line(base, 'ark_api_key').sent).toBe('ark-********abcd')
    const replaced = line({ ...base, key_action: 'replace', new_key: 'ark-totally-secret-9876' }, 'ark_api_key')
    expect(replaced.sent).toBe('ark-********9876')
    expect(line({ ...base, key_action: 'remove' }, 'ark_api_key').used).toBe('客户端本地配置的 Key')
  })

  it('says a blank prompt leaves the desktop on its built-in one', () => {
    expect(line({ ...base, analysis_prompt: ' \u3000\n' }, 'analysis_prompt').used).toBe('客户端内置提示词')
    expect(line(base, 'report_system_prompt').used).toBe('客户端内置报告提示词')
  })

  it('shows the interval the desktop will use', () => {
    expect(line({ ...base, interval_sec: 300 }, 'interval_sec').used).toBe('300 秒')
  })
})

describe('trimText', () => {
  it('removes the ideographic space as well', () => expect(trimText('\u3000 提示 \u3000')).toBe('提示'))
})
