import { createRouter, createWebHashHistory, type RouteRecordRaw } from 'vue-router'
import { firstScreen, loadBootstrap, session } from './state/session'
import { startupError } from './state/startup'
import { errorText } from './api'

// Screens other than the first load on demand, so the first screen stays small.
const routes: RouteRecordRaw[] = [
  { path: '/', redirect: () => firstScreen() },
  { path: '/login', component: () => import('./views/LoginView.vue'), meta: { title: '登录', public: true } },
  { path: '/bind', component: () => import('./views/BindView.vue'), meta: { title: '绑定设备', bare: true } },
  { path: '/dashboard', component: () => import('./views/DashboardView.vue'), meta: { title: '控制台' } },
  { path: '/logs', component: () => import('./views/LogsView.vue'), meta: { title: '工作日志' } },
  { path: '/reports', component: () => import('./views/ReportsView.vue'), meta: { title: '工作报告' } },
  { path: '/summary', component: () => import('./views/SummaryView.vue'), meta: { title: '工作概览' } },
  { path: '/settings', component: () => import('./views/SettingsView.vue'), meta: { title: '设置' } },
  { path: '/updates', component: () => import('./views/UpdatesView.vue'), meta: { title: '检查更新' } },
  { path: '/:rest(.*)*', redirect: '/' },
]

export const router = createRouter({ history: createWebHashHistory(), routes })

router.beforeEach(async (to) => {
  if (!session.loaded) {
    try {
      const b = await loadBootstrap()
      // The start payload picks the first screen unless the address already names one (a reload, #/logs).
      if (to.path === '/' || (to.meta.public && b.logged_in)) return firstScreen()
    } catch (e) {
      startupError.value = errorText(e)
      return true
    }
  }
  if (!to.meta.public && !session.loggedIn) return '/login'
  return true
})

router.afterEach((to) => {
  const title = (to.meta.title as string | undefined) ?? ''
  document.title = title ? `${title} - ${session.appName}` : session.appName
})
