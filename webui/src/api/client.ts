// The one way into the program: every screen goes through `api`, never window.desktopApi.
import type { DesktopApi, OkResult, OperationName, SuccessResult, Transport } from './types'

export const BRIDGE_MISSING_TEXT =
  '未检测到桌面程序接口（window.desktopApi）。请通过 OrvessaAI日报助手 打开本页面，或使用浏览器模式启动的地址访问。'

/** The page runs outside the program's window and outside browser mode. */
export class BridgeMissingError extends Error {
  constructor() {
    super(BRIDGE_MISSING_TEXT)
    this.name = 'BridgeMissingError'
  }
}

/** The dispatcher refused the call (unknown operation, bad arguments, a failure without a result). */
export class ApiCallError extends Error {
  constructor(
    readonly operation: string,
    message: string,
  ) {
    super(message)
    this.name = 'ApiCallError'
  }
}

/** A success-style or ok-style answer that said no; `message` is the program's own text. */
export class ApiFailure extends Error {
  constructor(
    message: string,
    readonly result: unknown,
  ) {
    super(message)
    this.name = 'ApiFailure'
  }
}

export function hasBridge(): boolean {
  return typeof window !== 'undefined' && typeof window.desktopApi === 'object' && window.desktopApi !== null
}

export function transport(): Transport {
  return window.desktopApiTransport === 'window' ? 'window' : 'browser'
}

export async function call<K extends OperationName>(
  op: K,
  ...args: Parameters<DesktopApi[K]>
): Promise<Awaited<ReturnType<DesktopApi[K]>>> {
  if (!hasBridge()) throw new BridgeMissingError()
  const fn = window.desktopApi![op]
  if (typeof fn !== 'function') throw new ApiCallError(op, `unknown operation: ${op}`)
  try {
    return (await fn(...args)) as Awaited<ReturnType<DesktopApi[K]>>
  } catch (e) {
    throw new ApiCallError(op, e instanceof Error ? e.message : String(e))
  }
}

/** Typed operations: `api.get_log_day('2025-03-01')`. */
export const api = new Proxy({} as DesktopApi, {
  get:
    (_target, op: string) =>
    (...args: unknown[]) =>
      (call as (o: string, ...a: unknown[]) => Promise<unknown>)(op, ...args),
})

export function succeeded(result: SuccessResult | OkResult | null | undefined): boolean {
  if (!result || typeof result !== 'object') return false
  return 'ok' in result ? result.ok === true : (result as SuccessResult).success === true
}

/**
 * Returns the answer when it says yes and throws an ApiFailure with the program's own
 * message when it says no, so that screens handle both kinds of failure in one place.
 */
export function expectSuccess<T extends SuccessResult | OkResult>(result: T, fallback = '操作失败'): T {
  if (succeeded(result)) return result
  const message = typeof result?.message === 'string' && result.message !== '' ? result.message : fallback
  throw new ApiFailure(message, result)
}

/** The text to show for any failure: the program's and the dispatcher's texts as they came. */
export function errorText(e: unknown): string {
  if (e instanceof ApiCallError) return `调用失败：${e.message}`
  if (e instanceof Error) return e.message
  if (typeof e === 'string') return e
  return '未知错误'
}
