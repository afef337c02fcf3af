import { bytesText } from './format'

// Chinese names of the audited actions; an action the console does not know shows as sent.
const NAMES: Record<string, string> = {
  console_login: '管理员登录',
  console_login_failed: '登录失败',
  console_locked: '账号锁定',
  console_logout: '管理员退出',
  console_account_add: '添加管理员',
  console_password: '修改管理员密码',
  user_register: '用户注册',
  user_add: '添加用户',
  user_import: '导入用户',
  user_disable: '停用用户',
  user_enable: '启用用户',
  device_bind: '设备绑定',
  device_bind_requested: '申请绑定',
  device_approve: '批准绑定',
  device_reject: '拒绝绑定',
  device_unbind: '解除绑定',
  settings_update: '修改统一配置',
  update_publish: '发布版本',
}

export function actionText(action: string): string {
  return NAMES[action] ?? action
}

const LABELS: Record<string, string> = {
  platform: '平台',
  version: '版本',
  update_type: '类型',
  file_name: '文件',
  file_size: '大小',
  file_hash: 'SHA-256',
  changed: '修改项',
  device_name: '设备',
  username: '账号',
  role: '角色',
  name: '姓名',
  added: '新增',
  updated: '更新',
  rejected: '拒绝',
}

const SETTING_NAMES: Record<string, string> = {
  interval_sec: '截图间隔',
  mouse_idle_cycles: '空闲判定周期',
  ark_model: '视觉模型',
  analysis_prompt: '分析提示词',
  report_system_prompt: '报告提示词',
  ark_api_key: '方舟 API Key',
}

const VALUES: Record<string, Record<string, string>> = {
  update_type: { force: '强制更新', optional: '可跳过' },
  role: { administrator: '管理员', viewer: '只读' },
}

function valueText(key: string, value: unknown): string {
  if (key === 'changed' && Array.isArray(value)) return value.length ? value.map((v) => SETTING_NAMES[String(v)] ?? String(v)).join('、') : '无'
  if (key === 'file_hash' && typeof value === 'string') return `${value.slice(0, 12)}…`
  if (key === 'file_size' && typeof value === 'number') return bytesText(value)
  if (typeof value === 'string') return VALUES[key]?.[value] ?? value
  return typeof value === 'object' ? JSON.stringify(value) : String(value)
}

/** The detail of one audit line as the console shows it: "标签：值" joined by "；". */
export function detailText(detail: Record<string, unknown> | null | undefined): string {
  if (!detail || typeof detail !== 'object') return ''
  return Object.entries(detail)
    .map(([k, v]) => `${LABELS[k] ?? k}：${valueText(k, v)}`)
    .join('；')
}
