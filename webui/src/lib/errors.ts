// Turns what went wrong into words a person can act on. The program passes transport
// failures on as the network library wrote them ("Failed to connect to 127.0.0.1 port
// 17419 …"); the screens show the plain Chinese meaning and keep the original text for
// the 详情 toggle.
import { errorText } from '../api'

export interface Explained {
  /** What to show. */
  text: string
  /** The original text, when it differs from what is shown. */
  detail: string | null
  /** The cloud service could not be reached at all. */
  offline: boolean
  /** The kind of failure alone, without the operation's prefix; null for texts shown as they came. */
  kind?: string | null
}

interface Rule {
  test: RegExp
  text: string
  offline: boolean
}

const RULES: Rule[] = [
  { test: /SSL|certificate|TLS|证书/i, text: '证书校验失败，无法安全连接云端服务', offline: true },
  { test: /timed? ?out|timeout|超时/i, text: '连接超时，云端服务没有及时响应', offline: true },
  {
    test: /couldn'?t connect|failed to connect|connection refused|could not resolve|resolve host|network is unreachable|no route to host|connection reset|empty reply|send failure|recv failure|broken pipe|无法连接/i,
    text: '无法连接云端服务',
    offline: true,
  },
  { test: /no space left|ENOSPC|disk full|磁盘空间/i, text: '磁盘空间不足', offline: false },
  { test: /permission denied|EACCES|access is denied/i, text: '没有权限写入这个位置', offline: false },
  { test: /\b50[0-9]\b|internal server error|bad gateway|service unavailable/i, text: '服务端出错，请稍后再试', offline: false },
]

// Prefixes that only say "it failed"; a specific one ("读取云端记录失败") is worth keeping.
const GENERIC_PREFIXES = new Set(['请求失败', '调用失败', '操作失败', ''])

function splitPrefix(raw: string): { prefix: string; rest: string } {
  const m = /^([^A-Za-z]*?)\s*[:：]\s*(.*)$/s.exec(raw)
  if (!m || !/[\u4e00-\u9fff]/.test(m[1])) return { prefix: '', rest: raw }
  return { prefix: m[1].trim(), rest: m[2] }
}

const hasChinese = (s: string) => /[\u4e00-\u9fff]/.test(s)

export function explainError(e: unknown): Explained {
  const raw = (typeof e === 'string' ? e : errorText(e)).trim()
  if (raw === '') return { text: '操作失败', detail: null, offline: false }
  const { prefix, rest } = splitPrefix(raw)
  for (const rule of RULES) {
    if (!rule.test.test(rest)) continue
    // A text the program wrote in Chinese for a person is already what to show.
    if (hasChinese(rest) && !/[A-Za-z]{4,}/.test(rest)) break
    const text = GENERIC_PREFIXES.has(prefix) ? rule.text : `${prefix}：${rule.text}`
    return { text, detail: raw, offline: rule.offline, kind: rule.text }
  }
  if (!hasChinese(raw)) return { text: '操作失败', detail: raw, offline: false }
  return { text: raw, detail: null, offline: false }
}

/** A line that may or may not be a failure (the status ring): only known failures are reworded. */
export function explainLine(line: string): Explained {
  const x = explainError(line)
  return x.detail !== null && x.text !== '操作失败' ? x : { text: line, detail: null, offline: false }
}

/** The shown text alone, for toasts. */
export function friendlyText(e: unknown): string {
  return explainError(e).text
}
