// Who is signed in. The session itself is the server's HttpOnly cookie; the page keeps
// only the name, the role and the CSRF token that every change must carry.
import { reactive } from 'vue'
import { adminApi, setCsrfToken, type AdminSession } from '../api'

export const session = reactive({ checked: false, user: null as AdminSession | null })

export function signedIn(s: AdminSession) {
  session.user = s
  session.checked = true
  setCsrfToken(s.csrf_token)
}

export function signedOut() {
  session.user = null
  session.checked = true
  setCsrfToken('')
}

/** Asks the server once whether the cookie still holds a session. */
export async function checkSession(): Promise<void> {
  if (session.checked) return
  try {
    signedIn(await adminApi.session())
  } catch {
    signedOut()
  }
}

export function canChange(): boolean {
  return session.user?.role === 'administrator'
}
