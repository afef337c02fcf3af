import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPoller } from './poll'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('createPoller', () => {
  it('runs at once and then every interval until stopped', async () => {
    const job = vi.fn(async () => {})
    const p = createPoller(job, 3000)
    p.start()
    await vi.advanceTimersByTimeAsync(0)
    expect(job).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(2999)
    expect(job).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(job).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(6000)
    expect(job).toHaveBeenCalledTimes(4)
    p.stop()
    await vi.advanceTimersByTimeAsync(30000)
    expect(job).toHaveBeenCalledTimes(4)
    expect(p.running).toBe(false)
  })

  it('can wait one interval before its first run', async () => {
    const job = vi.fn(async () => {})
    const p = createPoller(job, 3000)
    p.start(true)
    await vi.advanceTimersByTimeAsync(2999)
    expect(job).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(job).toHaveBeenCalledTimes(1)
    p.stop()
    await vi.advanceTimersByTimeAsync(10000)
    expect(job).toHaveBeenCalledTimes(1)
  })

  it('waits for a slow answer before timing the next call, so calls never overlap', async () => {
    let inFlight = 0
    let most = 0
    const job = vi.fn(async () => {
      inFlight++
      most = Math.max(most, inFlight)
      await new Promise((r) => setTimeout(r, 5000))
      inFlight--
    })
    const p = createPoller(job, 1000)
    p.start()
    await vi.advanceTimersByTimeAsync(5999)
    expect(job).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(job).toHaveBeenCalledTimes(2)
    expect(most).toBe(1)
    p.stop()
  })

  it('keeps going after a failure and reports it', async () => {
    const onError = vi.fn()
    const job = vi.fn().mockRejectedValueOnce(new Error('网络错误')).mockResolvedValue(undefined)
    const p = createPoller(job, 1000, { onError })
    p.start()
    await vi.advanceTimersByTimeAsync(1000)
    expect(onError).toHaveBeenCalledWith(new Error('网络错误'))
    expect(job).toHaveBeenCalledTimes(2)
    p.stop()
  })

  it('stops by itself once the condition holds (a report finished)', async () => {
    const states = ['pending', 'running', 'completed']
    let i = 0
    let status = ''
    const job = vi.fn(async () => {
      status = states[Math.min(i++, states.length - 1)]
    })
    const p = createPoller(job, 3000, { until: () => status === 'completed' })
    p.start()
    await vi.advanceTimersByTimeAsync(30000)
    expect(job).toHaveBeenCalledTimes(3)
    expect(p.running).toBe(false)
  })

  it('refresh runs now and restarts the wait', async () => {
    const job = vi.fn(async () => {})
    const p = createPoller(job, 3000)
    p.start()
    await vi.advanceTimersByTimeAsync(2000)
    await p.refresh()
    expect(job).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(2999)
    expect(job).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(1)
    expect(job).toHaveBeenCalledTimes(3)
    p.stop()
  })

  it('refresh of a stopped poller runs once and does not start it', async () => {
    const job = vi.fn(async () => {})
    const p = createPoller(job, 3000)
    await p.refresh()
    await vi.advanceTimersByTimeAsync(10000)
    expect(job).toHaveBeenCalledTimes(1)
    expect(p.running).toBe(false)
  })

  describe('while the page is hidden', () => {
    let visibility: 'visible' | 'hidden' = 'visible'
    const show = (v: 'visible' | 'hidden') => {
      visibility = v
      document.dispatchEvent(new Event('visibilitychange'))
    }
    beforeEach(() => {
      visibility = 'visible'
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility })
    })
    afterEach(() => {
      delete (document as { visibilityState?: string }).visibilityState
    })

    it('holds the runs that fall due and makes up one at once when shown', async () => {
      const job = vi.fn(async () => {})
      const p = createPoller(job, 3000)
      p.start()
      await vi.advanceTimersByTimeAsync(0)
      expect(job).toHaveBeenCalledTimes(1)
      show('hidden')
      await vi.advanceTimersByTimeAsync(60000)
      expect(job).toHaveBeenCalledTimes(1)
      show('hidden') // another hidden notice changes nothing
      await vi.advanceTimersByTimeAsync(0)
      expect(job).toHaveBeenCalledTimes(1)
      show('visible')
      await vi.advanceTimersByTimeAsync(0)
      expect(job).toHaveBeenCalledTimes(2)
      await vi.advanceTimersByTimeAsync(3000)
      expect(job).toHaveBeenCalledTimes(3)
      p.stop()
    })

    it('a poller stopped while hidden stays stopped when shown', async () => {
      const job = vi.fn(async () => {})
      const p = createPoller(job, 3000)
      p.start()
      await vi.advanceTimersByTimeAsync(0)
      show('hidden')
      await vi.advanceTimersByTimeAsync(3000)
      p.stop()
      show('visible')
      await vi.advanceTimersByTimeAsync(10000)
      expect(job).toHaveBeenCalledTimes(1)
    })

    it('can be told to go on regardless', async () => {
      const job = vi.fn(async () => {})
      const p = createPoller(job, 3000, { pauseWhenHidden: false })
      show('hidden')
      p.start()
      await vi.advanceTimersByTimeAsync(6000)
      expect(job).toHaveBeenCalledTimes(3)
      p.stop()
    })
  })
})
