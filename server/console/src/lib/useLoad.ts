// A screen's data: loading, the value, and the failure as ErrorBox shows it.
import { ref, shallowRef } from 'vue'
import { describeError } from '../api'

export function useLoad<T>(load: () => Promise<T>) {
  const data = shallowRef<T | null>(null)
  const loading = ref(false)
  const error = ref<{ message: string; detail: string } | null>(null)
  async function reload() {
    loading.value = true
    error.value = null
    try {
      data.value = await load()
    } catch (e) {
      error.value = describeError(e)
    } finally {
      loading.value = false
    }
  }
  return { data, loading, error, reload }
}

/** Runs one change; its failure goes to `error` for the screen, its success to `done`. */
export async function runChange<T>(change: () => Promise<T>, error: { value: { message: string; detail: string } | null }): Promise<T | null> {
  error.value = null
  try {
    return await change()
  } catch (e) {
    error.value = describeError(e)
    return null
  }
}
