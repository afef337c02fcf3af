// What a desktop makes of the central settings: the same limits and fall-backs it applies
// when it reads them, so the console can refuse what a desktop would not take and show
// what a desktop will actually use.
import type { SettingsBounds, SettingsChange } from '../api/types'

export interface SettingsForm {
  interval_sec: number
  mouse_idle_cycles: number
  ark_model: string
  analysis_prompt: string
  report_system_prompt: string
  /** "keep" leaves the stored key alone; "replace" sends `new_key`; "remove" clears it. */
  key_action: 'keep' | 'replace' | 'remove'
  new_key: string
}

export interface PreviewLine {
  key: string
  label: string
  sent: string
  used: string
}

function codePoints(s: string): number {
  return [...s].length
}

// Unicode white space, the ideographic space included, as the desktop trims.
export function trimText(s: string): string {
  return s.replace(/^[\s\u3000]+|[\s\u3000]+$/gu, '')
}

export function validate(form: SettingsForm, bounds: SettingsBounds): string[] {
  const errors: string[] = []
  const whole = (v: number) => Number.isInteger(v)
  if (!whole(form.interval_sec) || form.interval_sec < bounds.interval_min_sec || form.interval_sec > bounds.interval_max_sec)
    errors.push(`截图间隔须为 ${bounds.interval_min_sec} 到 ${bounds.interval_max_sec} 之间的整数秒`)
  if (!whole(form.mouse_idle_cycles) || form.mouse_idle_cycles < bounds.mouse_idle_min || form.mouse_idle_cycles > bounds.mouse_idle_max)
    errors.push(`空闲判定周期须为 ${bounds.mouse_idle_min} 到 ${bounds.mouse_idle_max} 之间的整数`)
  if (!bounds.ark_models.includes(form.ark_model)) errors.push('请从模型列表中选择模型')
  if (codePoints(form.analysis_prompt) > bounds.prompt_max_chars)
    errors.push(`分析提示词不能超过 ${bounds.prompt_max_chars} 个字符`)
  if (codePoints(form.report_system_prompt) > bounds.prompt_max_chars)
    errors.push(`报告提示词不能超过 ${bounds.prompt_max_chars} 个字符`)
  if (form.key_action === 'replace' && trimText(form.new_key) === '') errors.push('请输入新的方舟 API Key')
  if (form.key_action === 'replace' && /[\r\n]/.test(form.new_key)) errors.push('方舟 API Key 不能包含换行')
  return errors
}

export function toChange(form: SettingsForm): SettingsChange {
  const change: SettingsChange = {
    interval_sec: form.interval_sec,
    mouse_idle_cycles: form.mouse_idle_cycles,
    ark_model: form.ark_model,
    analysis_prompt: form.analysis_prompt,
    report_system_prompt: form.report_system_prompt,
  }
  if (form.key_action === 'replace') change.ark_api_key = trimText(form.new_key)
  if (form.key_action === 'remove') change.ark_api_key = ''
  return change
}

/** The key as the console may show it: never more than its first and last four characters. */
export function maskKey(key: string): string {
  const k = [...trimText(key)]
  if (k.length === 0) return ''
  if (k.length <= 8) return '*'.repeat(8)
  return `${k.slice(0, 4).join('')}${'*'.repeat(8)}${k.slice(-4).join('')}`
}

function shorten(s: string, max = 60): string {
  const cps = [...s]
  return cps.length > max ? `${cps.slice(0, max).join('')}…（共 ${cps.length} 字）` : s
}

/**
 * One line per key of the settings a desktop fetches: what it is sent and what it then
 * uses. `storedMasked` is the stored key as the server showed it.
 */
export function preview(form: SettingsForm, bounds: SettingsBounds, storedMasked: string): PreviewLine[] {
  const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.trunc(v)))
  const prompt = trimText(form.analysis_prompt)
  const cutPrompt = [...prompt].slice(0, bounds.prompt_max_chars).join('')
  const reportPrompt = trimText(form.report_system_prompt)
  const key =
    form.key_action === 'replace' ? maskKey(form.new_key) : form.key_action === 'remove' ? '' : storedMasked
  return [
    {
      key: 'interval_sec',
      label: '截图间隔',
      sent: String(form.interval_sec),
      used: `${clamp(form.interval_sec, bounds.interval_min_sec, bounds.interval_max_sec)} 秒`,
    },
    {
      key: 'mouse_idle_cycles',
      label: '空闲判定周期',
      sent: String(form.mouse_idle_cycles),
      used: `鼠标连续 ${clamp(form.mouse_idle_cycles, bounds.mouse_idle_min, bounds.mouse_idle_max)} 个周期未动视为空闲`,
    },
    {
      key: 'ark_model',
      label: '视觉模型',
      sent: form.ark_model,
      used: bounds.ark_models.includes(form.ark_model) ? form.ark_model : `${bounds.default_ark_model}（不在模型列表中，使用默认模型）`,
    },
    {
      key: 'analysis_prompt',
      label: '分析提示词',
      sent: shorten(form.analysis_prompt),
      used: prompt === '' ? '客户端内置提示词' : shorten(cutPrompt),
    },
    {
      key: 'ark_api_key',
      label: '方舟 API Key',
      sent: key === '' ? '（空）' : key,
      used: key === '' ? '客户端本地配置的 Key' : '云端统一 Key',
    },
    {
      key: 'report_system_prompt',
      label: '报告提示词',
      sent: shorten(form.report_system_prompt),
      used: reportPrompt === '' ? '客户端内置报告提示词' : shorten(reportPrompt),
    },
  ]
}
