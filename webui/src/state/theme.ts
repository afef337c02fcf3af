// Light or dark as the system says; Element Plus switches on the `dark` class of <html>.
import { ref, type Ref } from 'vue'

const dark = ref(false)
let started = false

export function useDark(): Ref<boolean> {
  if (!started && typeof window !== 'undefined' && window.matchMedia) {
    started = true
    const query = window.matchMedia('(prefers-color-scheme: dark)')
    const apply = () => {
      dark.value = query.matches
      document.documentElement.classList.toggle('dark', query.matches)
    }
    apply()
    query.addEventListener?.('change', apply)
  }
  return dark
}
