// Reports asked for in this session that the cloud's list does not show (yet). A report
// asked for while the cloud is unreachable is generated but can be neither read nor kept:
// the page shows it as failed rather than as a task that silently never appears.
import { reactive } from 'vue'

export interface LocalReport {
  id: string
  type: string
  start_date: string
  end_date: string
  createdAt: number
  /** Why it failed; null while the cloud may still list it. */
  failed: string | null
}

export const OFFLINE_FAILURE = '创建时无法连接云端服务，报告没有生成。恢复连接后请重新生成。'
export const NEVER_LISTED_FAILURE = '云端没有收到这份报告，请重新生成。'
// A report is stored in the cloud as soon as it is asked for; a minute is ample.
const GRACE_MS = 60_000

export const localReports = reactive<LocalReport[]>([])

export function noteCreated(r: { id: string; type: string; start_date: string; end_date: string; online: boolean }, now = Date.now()): void {
  localReports.unshift({ id: r.id, type: r.type, start_date: r.start_date, end_date: r.end_date, createdAt: now, failed: r.online ? null : OFFLINE_FAILURE })
}

/** Drops what the cloud now lists and gives up on what it still does not after the grace time. */
export function settleLocalReports(listed: readonly { id: string }[], now = Date.now()): void {
  const ids = new Set(listed.map((r) => String(r.id)))
  for (let i = localReports.length - 1; i >= 0; i--) {
    const l = localReports[i]
    if (ids.has(l.id)) localReports.splice(i, 1)
    else if (!l.failed && now - l.createdAt > GRACE_MS) l.failed = NEVER_LISTED_FAILURE
  }
}
