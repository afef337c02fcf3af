// Loading, failure and data of one screen section, so that no section is ever blank.
import { ref, shallowRef, type Ref, type ShallowRef } from 'vue'
import { errorText } from '../api'
import { noteFailure } from '../state/cloud'

export interface Load<T> {
  data: ShallowRef<T | null>
  loading: Ref<boolean>
  error: Ref<string | null>
  reload: () => Promise<void>
}

export function useLoad<T>(fetch: () => Promise<T>, options: { keepOnError?: boolean } = {}): Load<T> {
  const data = shallowRef<T | null>(null)
  const loading = ref(false)
  const error = ref<string | null>(null)
  let seq = 0
  const reload = async () => {
    const mine = ++seq
    loading.value = true
    try {
      const value = await fetch()
      if (mine !== seq) return
      data.value = value
      error.value = null
    } catch (e) {
      if (mine !== seq) return
      error.value = errorText(e)
      noteFailure(e)
      if (!options.keepOnError) data.value = null
    } finally {
      if (mine === seq) loading.value = false
    }
  }
  return { data, loading, error, reload }
}
