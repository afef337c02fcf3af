// Development only (`npm run dev:mock`): an in-memory window.desktopApi so the screens can be
// worked on without the program. `?nobridge` leaves it out, `?loggedout` starts logged out.
import { createMockApi } from './mockApi'

const params = new URLSearchParams(location.search)
if (!params.has('nobridge')) {
  window.desktopApi = createMockApi({ loggedIn: !params.has('loggedout') }) as unknown as Window['desktopApi']
  Object.defineProperty(window, 'desktopApiTransport', { value: 'browser', writable: false })
}
