// The administrator's API of the cloud server, as the console speaks it. Every path is
// under /admin/api/. Every answer is a JSON envelope like the desktop protocol's:
// `success`, a Chinese `message` on failures, `data` on success. Changes are POSTs that
// carry the session's CSRF token in the X-CSRF-Token header; the session itself is an
// HttpOnly cookie set by /login.

export type Role = 'administrator' | 'viewer'

export interface Envelope<T> {
  success: boolean
  message?: string
  data?: T
}

export interface Paged<T> {
  items: T[]
  total: number
  page: number
  pages: number
}

/** GET /session, POST /login {username, password}; POST /logout ends it. */
export interface AdminSession {
  username: string
  role: Role
  csrf_token: string
}

export interface LoginRequest {
  username: string
  password: string
}

/** GET /users?q=&page=&limit= */
export interface UserRow {
  phone: string
  name: string
  position: string
  department: string | null
  disabled: boolean
  created_at: string
  device_count: number
}

/** POST /users/add */
export interface NewUser {
  phone: string
  name: string
  position: string
  department?: string | null
}

/** POST /users/import {users}: each row checked on its own; bad rows are listed, good ones stored. */
export interface ImportResult {
  added: number
  updated: number
  rejected: { line: number; phone: string; reason: string }[]
}

/** POST /users/disable */
export interface DisableRequest {
  phone: string
  disabled: boolean
}

export type BindingState = 'bound' | 'pending' | 'rejected'

/** GET /devices?phone=&state= : the devices with their last reported status. */
export interface DeviceRow {
  phone: string
  user_name: string
  device_id: string
  device_name: string
  device_type: string | null
  hostname: string | null
  mac_address: string | null
  state: BindingState
  requested_at: string
  online: boolean
  last_seen: string | null
  client_version: string | null
  platform: string | null
  last_error: string | null
}

/** POST /devices/approve, /devices/reject, /devices/unbind */
export interface DeviceRef {
  phone: string
  device_id: string
}

/** The central recording settings as the console edits them; the key never travels back whole. */
export interface CentralSettings {
  interval_sec: number
  mouse_idle_cycles: number
  ark_model: string
  analysis_prompt: string
  report_system_prompt: string
  /** The key as shown: its first and last characters around asterisks, "" when none is stored. */
  ark_api_key_masked: string
  ark_api_key_set: boolean
}

/** The limits a desktop applies to what it receives, so the console offers no more. */
export interface SettingsBounds {
  interval_min_sec: number
  interval_max_sec: number
  mouse_idle_min: number
  mouse_idle_max: number
  prompt_max_chars: number
  ark_models: string[]
  default_ark_model: string
}

/** GET /settings */
export interface SettingsView {
  settings: CentralSettings
  bounds: SettingsBounds
  updated_at: string | null
  updated_by: string | null
  /** Users whose devices get settings of their own instead of these. */
  users_with_own_settings: number
}

/**
 * POST /settings. `ark_api_key` absent keeps the stored key, "" removes it, any other
 * text replaces it.
 */
export interface SettingsChange {
  interval_sec: number
  mouse_idle_cycles: number
  ark_model: string
  analysis_prompt: string
  report_system_prompt: string
  ark_api_key?: string
}

export type Platform = 'windows' | 'macos'

/** GET /updates: the offer in force for each platform. */
export interface UpdateOffer {
  platform: Platform
  version: string
  update_type: 'force' | 'optional'
  file_name: string
  file_size: number
  file_hash: string
  published_at: string
  published_by: string
}

/**
 * POST /updates/publish, multipart form: platform, version, forced ("1"/"0"), file.
 * The server computes the SHA-256 of what arrived.
 */
export interface PublishForm {
  platform: Platform
  version: string
  forced: boolean
  file: File
}

/** GET /team/day?phone=&date= : one employee's day. */
export interface TeamDay {
  phone: string
  date: string
  records: { recorded_at: string; device_id: string; analysis: string }[]
  idle: { total_idle_seconds: number; idle_session_count: number }
  reports: { report_id: string; report_type: string; title: string; status: string; created_at: string }[]
  summary: string | null
}

/** GET /team/activity?phone=&start_date=&end_date= : per day over a week or a month. */
export interface ActivityDay {
  date: string
  records: number
  idle_seconds: number
}

/** GET /audit?page=&limit=&q= */
export interface AuditEntry {
  id: number
  at: string
  actor: string
  action: string
  target: string
  /** What the change was, as the server noted it (never a secret). */
  detail: Record<string, unknown>
  address: string
}
