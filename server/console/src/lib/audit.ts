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
