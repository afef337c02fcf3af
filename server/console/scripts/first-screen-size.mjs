// Prints the gzip size of what the first screen loads from dist/: the users screen of a
// signed-in administrator (sign-in itself loads less), with a minimal API behind it.
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import { measureFirstScreen } from '../../../scripts/lib/first-screen.mjs'

const api = {
  'api/session': { username: 'admin', role: 'administrator', csrf_token: 'x' },
  'api/users': { items: [], total: 0, page: 1, pages: 1 },
  'api/devices': [],
}
const total = await measureFirstScreen({
  dist: fileURLToPath(new URL('../dist/', import.meta.url)),
  chromium,
  answer: (path, res) => {
    if (!path.startsWith('api/')) return false
    res.writeHead(200, { 'content-type': 'application/json' })
    res.end(JSON.stringify({ success: true, data: api[path] ?? null }))
    return true
  },
  visit: async (page, base) => {
    await page.goto(`${base}#/users`)
    await page.waitForSelector('[data-test="users-table"]')
  },
})
if (total > 600 * 1024) {
  console.error('the first screen is over 600 KB gzip')
  process.exit(1)
}
