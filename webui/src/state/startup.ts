import { ref } from 'vue'

/** A start that could not reach the program: shown instead of any screen. */
export const startupError = ref<string | null>(null)
