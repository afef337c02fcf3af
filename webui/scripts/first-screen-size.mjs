// Prints the gzip size of what the first screen (the dashboard) loads from dist/.
// Serves dist/ itself and answers the bridge with a minimal logged-in stand-in.
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import { measureFirstScreen } from '../../scripts/lib/first-screen.mjs'

await measureFirstScreen({
  dist: fileURLToPath(new URL('../dist/', import.meta.url)),
  chromium,
  init: () => {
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
  },
  visit: async (page, base) => {
    await page.goto(`${base}#/dashboard`)
    await page.waitForSelector('[data-test="run-state"]')
  },
})
