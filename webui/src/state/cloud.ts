// Whether the cloud service answers. Any screen whose load fails for want of a
// connection marks it; a light probe clears it again, so the banner goes away by itself.
import { reactive } from 'vue'
import { api } from '../api'
import { explainError } from '../lib/errors'
import { dateKey } from '../lib/dates'

export const cloud = reactive({
  offline: false,
  /** The plain words of the last connection failure. */
  text: '',
  detail: '' as string | null,
})

export function noteFailure(e: unknown): void {
  const x = explainError(e)
  if (!x.offline) return
  cloud.offline = true
  cloud.text = x.kind ?? x.text
  cloud.detail = x.detail
}

export function noteReachable(): void {
  cloud.offline = false
}

/** Asks the cloud for something small; true when it answered. */
export async function probeCloud(): Promise<boolean> {
  const today = dateKey(new Date())
  try {
    const r = await api.get_timeline({ start_date: today, end_date: today })
    if (r.success) {
      noteReachable()
      return true
    }
    noteFailure(r.message ?? '')
  } catch (e) {
    noteFailure(e)
  }
  return false
}
