import { createRouter, createWebHashHistory, type RouteRecordRaw } from 'vue-router'
import { checkSession, session } from './state/session'

// Every screen but sign-in loads on demand, so the first screen stays small.
export const routes: RouteRecordRaw[] = [
  { path: '/', redirect: '/users' },
  { path: '/login', component: () => import('./views/LoginView.vue'), meta: { title: '登录', public: true } },
  { path: '/users', component: () => import('./views/UsersView.vue'), meta: { title: '用户与设备' } },
  { path: '/devices', component: () => import('./views/DevicesView.vue'), meta: { title: '设备状态' } },
  { path: '/settings', component: () => import('./views/SettingsView.vue'), meta: { title: '统一配置' } },
  { path: '/updates', component: () => import('./views/UpdatesView.vue'), meta: { title: '版本更新' } },
  { path: '/team', component: () => import('./views/TeamView.vue'), meta: { title: '团队日报' } },
  { path: '/audit', component: () => import('./views/AuditView.vue'), meta: { title: '审计日志' } },
  { path: '/:rest(.*)*', redirect: '/' },
]

export const router = createRouter({ history: createWebHashHistory(), routes })

router.beforeEach(async (to) => {
  await checkSession()
  if (to.meta.public) return session.user ? '/users' : true
  if (!session.user) return { path: '/login', query: to.fullPath !== '/users' ? { next: to.fullPath } : {} }
  return true
})

router.afterEach((to) => {
  const title = (to.meta.title as string | undefined) ?? ''
  document.title = `${title ? `${title} - ` : ''}管理后台 - OrvessaAI日报助手`
})
