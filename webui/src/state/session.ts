// Who is logged in and what the start payload said; shared by the router and the account screens.
import { reactive } from 'vue'
import { api } from '../api'
import type { BootstrapPayload, UserPayload } from '../api/types'

export const session = reactive({
  loaded: false,
  appName: 'OrvessaAI日报助手',
  appVersion: '',
  loggedIn: false,
  /** Set after a login that asked for binding, or when the program raised the rebind alert. */
  needBind: false,
  deviceId: '',
  user: null as UserPayload | null,
  logDir: '',
  bootstrap: null as BootstrapPayload | null,
})

export type FirstScreen = '/login' | '/bind' | '/dashboard'

// The one rule for where the page starts: the router's "/" and the start payload both ask it.
export function firstScreen(s: Pick<typeof session, 'loggedIn' | 'needBind'> = session): FirstScreen {
  if (!s.loggedIn) return '/login'
  return s.needBind ? '/bind' : '/dashboard'
}

export async function loadBootstrap(): Promise<BootstrapPayload> {
  const b = await api.get_bootstrap()
  session.bootstrap = b
  session.appName = b.app_name
  session.appVersion = b.app_version
  session.loggedIn = b.logged_in
  session.deviceId = b.device_id
  session.user = b.user
  session.logDir = b.log_dir
  session.needBind = b.logged_in && !!b.config_status?.show_alert
  session.loaded = true
  return b
}

export async function refreshLogin(): Promise<void> {
  const s = await api.check_login_status()
  session.loggedIn = s.is_logged_in
  session.deviceId = s.device_id
  session.user = s.user
}
