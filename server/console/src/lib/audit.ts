// Chinese names of the audited actions; an action the console does not know shows as sent.
const NAMES: Record<string, string> = {
  'admin.login': '管理员登录',
  'admin.login_failed': '登录失败',
  'admin.locked': '账号锁定',
  'admin.logout': '管理员退出',
  'admin.add': '添加管理员',
  'user.add': '添加用户',
  'user.import': '导入用户',
  'user.disable': '停用用户',
  'user.enable': '启用用户',
  'user.register': '用户注册',
  'device.bind': '设备绑定',
  'device.request': '申请绑定',
  'device.approve': '批准绑定',
  'device.reject': '拒绝绑定',
  'device.unbind': '解除绑定',
  'settings.update': '修改统一配置',
  'update.publish': '发布版本',
}

export function actionText(action: string): string {
  return NAMES[action] ?? action
}
