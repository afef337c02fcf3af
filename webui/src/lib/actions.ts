// The two shapes every screen's buttons take: ask first, and run with a busy flag and a notice.
import { ref } from 'vue'
import { ElMessageBox } from 'element-plus'
import { friendlyText } from './errors'

/** Asks before an action that cannot be taken back; false when the user said no. */
export async function confirmed(message: string, title: string, confirmText: string): Promise<boolean> {
  try {
    await ElMessageBox.confirm(message, title, { confirmButtonText: confirmText, cancelButtonText: '取消', type: 'warning' })
    return true
  } catch {
    return false
  }
}

export interface Notice {
  type: 'error' | 'success' | 'warning' | 'info'
  text: string
}

/** A form's submission: busy while it runs, and any failure becomes the notice. */
export function useSubmit() {
  const busy = ref(false)
  const notice = ref<Notice | null>(null)
  async function submit(run: () => Promise<void>) {
    busy.value = true
    notice.value = null
    try {
      await run()
    } catch (e) {
      notice.value = { type: 'error', text: friendlyText(e) }
    } finally {
      busy.value = false
    }
  }
  return { busy, notice, submit }
}
