// Prints the gzip size of what the first screen (the dashboard) loads from dist/.
// Serves dist/ itself and answers the bridge with a minimal logged-in stand-in.
import { createServer } from 'node:http'
import { readFile } from 'node:fs/promises'
import { gzipSync } from 'node:zlib'
import { extname, join, normalize } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'

const dist = fileURLToPath(new URL('../dist/', import.meta.url))
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.woff2': 'font/woff2', '.ttf': 'font/ttf' }
const loaded = new Map()
const server = createServer(async (req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^\/+/, '') || 'index.html'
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
const page = await browser.newPage({ viewport: { width: 1344, height: 756 } })
await page.addInitScript(() => {
  const runtime = { success_count: 0, pending_llm_count: 0, status_messages: [], total_tokens: 0, total_tokens_text: '0', input_tokens: 0, output_tokens: 0, token_file_count: 0 }
  const settings = { readonly: true, source: 'global', ark_api_key: '', ark_model: '', ark_models: [], analysis_prompt: '', interval_sec: 120, interval_min_sec: 10, interval_max_sec: 86400, mouse_idle_cycles: 10, mouse_idle_min: 1, mouse_idle_max: 500, selected_monitor_indices: [], all_monitors_selected: true, monitors: [] }
  const dashboard = { title: '', log_dir: '', user: null, runtime, settings }
  const answers = {
    get_bootstrap: { app_name: 'OrvessaAI日报助手', app_version: '1.2.1', logged_in: true, device_id: '', user: null, initial_route: '/dashboard', log_dir: '', autostart: { supported: false, enabled: false }, config_status: { loaded: true, fail_count: 0, show_alert: false }, dashboard },
    get_dashboard: dashboard,
    get_runtime_state: runtime,
    get_config_status: { loaded: true, fail_count: 0, show_alert: false },
    get_idle_stats: { success: true, data: { total_idle_seconds: 0, total_idle_sessions: 0 } },
  }
  window.desktopApi = new Proxy({}, { get: (_t, op) => async () => answers[op] ?? { success: true } })
})
await page.goto(`http://127.0.0.1:${port}/#/dashboard`)
await page.waitForSelector('[data-test="run-state"]')
await page.waitForLoadState('networkidle')
await browser.close()
server.close()

let total = 0
for (const [file, size] of [...loaded].sort((a, b) => b[1] - a[1])) {
  total += size
  console.log(`${(size / 1024).toFixed(1).padStart(8)} KB  ${file}`)
}
console.log(`${(total / 1024).toFixed(1).padStart(8)} KB  first screen, gzip`)
