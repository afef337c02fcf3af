// Development only (`npm run dev:mock`): answers the console's API calls in the page.
// Sign in as admin / mock-admin or viewer / mock-viewer.
import { createMockServer } from './mockServer'

const server = createMockServer()
const realFetch = window.fetch.bind(window)
window.fetch = (input, init) => (String(input).startsWith('api/') ? server.fetch(input, init) : realFetch(input, init))
