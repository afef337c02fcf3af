// Measures what a front end's first screen loads: serves its dist/ folder, answers its
// API with `answer(path, res)` (return true when answered), lets `visit(page, base)` drive
// Chromium to the screen, then prints each file's gzip size and the total. The caller
// passes playwright-core's `chromium`, which lives in its own node_modules. Returns the total.
import { createServer } from 'node:http'
import { readFile } from 'node:fs/promises'
import { gzipSync } from 'node:zlib'
import { extname, join, normalize } from 'node:path'

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.woff2': 'font/woff2', '.ttf': 'font/ttf' }

export async function measureFirstScreen({ dist, chromium, answer = () => false, init, visit }) {
  const loaded = new Map()
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^\/+/, '') || 'index.html'
    if (answer(path, res)) return
    try {
      const body = await readFile(join(dist, path))
      loaded.set(path, gzipSync(body, { level: 9 }).length)
      res.writeHead(200, { 'content-type': types[extname(path)] ?? 'application/octet-stream' })
      res.end(body)
    } catch {
      res.writeHead(404)
      res.end()
    }
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  const { port } = server.address()
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] })
  try {
    const page = await browser.newPage({ viewport: { width: 1344, height: 756 } })
    if (init) await page.addInitScript(init)
    await visit(page, `http://127.0.0.1:${port}/`)
    await page.waitForLoadState('networkidle')
  } finally {
    await browser.close()
    server.close()
  }
  let total = 0
  for (const [file, size] of [...loaded].sort((a, b) => b[1] - a[1])) {
    total += size
    console.log(`${(size / 1024).toFixed(1).padStart(8)} KB  ${file}`)
  }
  console.log(`${(total / 1024).toFixed(1).padStart(8)} KB  first screen, gzip`)
  return total
}
