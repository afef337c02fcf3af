import { beforeEach, describe, expect, it } from 'vitest'
import { NEVER_LISTED_FAILURE, OFFLINE_FAILURE, localReports, noteCreated, settleLocalReports } from './localReports'

const range = { type: 'daily', start_date: '2026-12-21', end_date: '2026-12-21' }

describe('reports asked for in this session', () => {
  beforeEach(() => localReports.splice(0))

  it('fails at once when the cloud was unreachable', () => {
    noteCreated({ id: 'r1', ...range, online: false }, 0)
    expect(localReports[0].failed).toBe(OFFLINE_FAILURE)
    settleLocalReports([], 1)
    expect(localReports).toHaveLength(1)
  })

  it('leaves once listed, and fails when never listed', () => {
    noteCreated({ id: 'a', ...range, online: true }, 0)
    noteCreated({ id: 'b', ...range, online: true }, 0)
    settleLocalReports([{ id: 'a' }], 30_000)
    expect(localReports.map((r) => [r.id, r.failed])).toEqual([['b', null]])
    settleLocalReports([], 61_000)
    expect(localReports[0].failed).toBe(NEVER_LISTED_FAILURE)
  })
})
