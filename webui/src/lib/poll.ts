// Repeats an async job; the next run is timed from the end of the last, so slow answers never pile up.
export interface Poller {
  /** `waitFirst`: the first run comes after one interval, for data that was just loaded. */
  start(waitFirst?: boolean): void
  stop(): void
  /** Runs now and restarts the wait. */
  refresh(): Promise<void>
  readonly running: boolean
}

export interface PollOptions {
  /** Called with a failure; polling goes on. */
  onError?: (e: unknown) => void
  /** Return true to stop after this run (a download that ended, a report that is done). */
  until?: () => boolean
  /**
   * Runs that fall due while the page is hidden (the window closed to the tray) wait for
   * it to be shown again, and then come at once. On by default: nobody sees the answers.
   */
  pauseWhenHidden?: boolean
}

const pageHidden = () => typeof document !== 'undefined' && document.visibilityState === 'hidden'

export function createPoller(job: () => Promise<unknown>, intervalMs: number, options: PollOptions = {}): Poller {
  let timer: ReturnType<typeof setTimeout> | null = null
  let active = false
  let generation = 0

  const schedule = (gen: number) => {
    if (!active || gen !== generation) return
    if (options.until && options.until()) {
      active = false
      return
    }
    timer = setTimeout(() => void run(gen), intervalMs)
  }

  let onShown: (() => void) | null = null
  const stopWaitingForShow = () => {
    if (onShown) document.removeEventListener('visibilitychange', onShown)
    onShown = null
  }

  const run = async (gen: number) => {
    timer = null
    if (options.pauseWhenHidden !== false && pageHidden()) {
      stopWaitingForShow()
      onShown = () => {
        if (pageHidden()) return
        stopWaitingForShow()
        if (active && gen === generation) void run(gen)
      }
      document.addEventListener('visibilitychange', onShown)
      return
    }
    try {
      await job()
    } catch (e) {
      options.onError?.(e)
    }
    schedule(gen)
  }

  return {
    start(waitFirst = false) {
      if (active) return
      active = true
      const gen = ++generation
      if (waitFirst) timer = setTimeout(() => void run(gen), intervalMs)
      else void run(gen)
    },
    stop() {
      active = false
      generation++
      if (timer !== null) clearTimeout(timer)
      timer = null
      stopWaitingForShow()
    },
    async refresh() {
      if (!active) {
        try {
          await job()
        } catch (e) {
          options.onError?.(e)
        }
        return
      }
      if (timer !== null) clearTimeout(timer)
      timer = null
      stopWaitingForShow()
      await run(++generation)
    },
    get running() {
      return active
    },
  }
}
