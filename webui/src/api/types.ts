// Result shapes of the desktop web API, as the program builds them.

/** success-style answers: a flag, maybe a message, plus the operation's own fields. */
export interface SuccessResult {
  success: boolean
  message?: string
}

/** ok-style answers (quit, autostart, capture, log folder, settings). */
export interface OkResult {
  ok: boolean
  message?: string
}

/** A cloud envelope passed through as the service sent it. */
export interface CloudEnvelope<T = unknown> extends SuccessResult {
  data?: T
}

export interface UserPayload {
  phone: string | null
  name: string | null
  position: string | null
  department: string | null
}

export interface LoginStatus {
  is_logged_in: boolean
  device_id: string
  user: UserPayload | null
}

export interface LoginResult extends SuccessResult {
  need_register?: boolean
  need_bind_device?: boolean
}

export interface LoginPayload {
  phone: string
}

export interface RegisterPayload {
  phone: string
  name: string
  position: string
  department?: string
}

export interface AutostartStatus {
  supported: boolean
  enabled: boolean
}

export interface ConfigStatus {
  loaded: boolean
  fail_count: number
  show_alert: boolean
}

export interface TokenStats {
  total_tokens: number
  total_tokens_text: string
  input_tokens: number
  output_tokens: number
  token_file_count: number
}

export interface RuntimeState extends TokenStats {
  success_count: number
  pending_llm_count: number
  /** Oldest first, at most 30 lines "HH:MM:SS text". */
  status_messages: string[]
}

export interface MonitorRow {
  index: number
  name: string
  width: number
  height: number
  is_primary: boolean
  device: string
  selected: boolean
}

export interface SettingsPayload {
  readonly: boolean
  source: string
  /** Already masked by the program; never the whole key. */
  ark_api_key: string
  ark_model: string
  ark_models: string[]
  analysis_prompt: string
  interval_sec: number
  interval_min_sec: number
  interval_max_sec: number
  mouse_idle_cycles: number
  mouse_idle_min: number
  mouse_idle_max: number
  selected_monitor_indices: number[]
  all_monitors_selected: boolean
  monitors: MonitorRow[]
}

export interface DashboardPayload {
  title: string
  log_dir: string
  user: UserPayload | null
  runtime: RuntimeState
  settings: SettingsPayload
}

export interface BootstrapPayload {
  app_name: string
  app_version: string
  logged_in: boolean
  device_id: string
  user: UserPayload | null
  initial_route: string
  log_dir: string
  autostart: AutostartStatus
  config_status: ConfigStatus
  dashboard: DashboardPayload | null
}

export interface OpenApiKeyData {
  api_key?: string
  created_at?: string
  [key: string]: unknown
}

export interface CalendarDay {
  date: string
  day: number
  in_month: boolean
  count: number
}

export interface CalendarPayload {
  title: string
  log_dir: string
  month: string
  year: number
  month_num: number
  prev_month: string
  next_month: string
  summary_count: number
  covered_day_count: number
  days: CalendarDay[]
}

export interface TimelineEntry {
  id: string
  display_time: string
  time: string
  file_name: string
}

export interface DayPayload {
  title: string
  log_dir: string
  day: string
  count: number
  prev_day: string
  next_day: string
  month: string
  /** Newest first. */
  entries: TimelineEntry[]
}

/** A found record has every field; not-found and failures carry only the last three. */
export interface EntryPayload {
  id?: string
  display_time?: string
  file_name?: string
  model?: string
  trigger?: string
  manual_capture?: string
  api_error: string
  analysis_html: string
  raw_json: string
}

export interface AutostartToggleResult extends OkResult {
  enabled?: boolean
}

export type ReportType = 'daily' | 'weekly' | 'monthly'
export type ReportStatus = 'pending' | 'running' | 'completed' | 'failed'

export interface CreateReportPayload {
  start_date: string
  end_date: string
  report_type: ReportType
}

export interface CreateReportResult extends SuccessResult {
  report_id?: string
}

export interface ReportRecord {
  id: string
  status: ReportStatus | string
  report_type: ReportType | string
  title: string
  start_date: string
  end_date: string
  created_at: string
  completed_at: string | null
  content: string | null
  error: string | null
  logs_count: number
  token_used: number
  system_prompt: string | null
  model: string
  api_http_status: number | null
  raw_response: string | null
  device_id: string
}

export interface ReportList extends SuccessResult {
  /** Absent when the cloud call failed: the envelope comes back as it was. */
  reports?: ReportRecord[]
  total?: number
  page?: number
  limit?: number
  pages?: number
}

export interface ReportDetail extends SuccessResult {
  report?: ReportRecord & { content_html: string }
}

export interface WorkSummary {
  work_date?: string
  summary_text?: string
  generated_at?: string
  model?: string
  logs_count?: number
  [key: string]: unknown
}

export interface IdleStatsQuery {
  start_date?: string
  end_date?: string
  device_id?: string | null
}

export interface IdleDayRecord {
  device_id?: string
  work_date: string
  total_idle_seconds: number
  idle_session_count: number
  [key: string]: unknown
}

export interface IdleStatsData {
  total_idle_seconds?: number
  total_idle_sessions?: number
  records?: IdleDayRecord[]
  [key: string]: unknown
}

export interface TimelineQuery {
  start_date?: string
  end_date?: string
}

export interface TimelineDay {
  date: string
  count: number
  hours: number[]
}

export interface TimelineData {
  start_date?: string
  end_date?: string
  total?: number
  days?: TimelineDay[]
  hours?: number[]
  [key: string]: unknown
}

export interface PdfPathResult extends SuccessResult {
  path?: string
}

export interface VersionResult extends SuccessResult {
  version: string
}

export interface UpdateInfo {
  version: string
  update_type?: string
  download_url?: string
  file_size?: number
  file_hash?: string
  platform?: string
  release_notes?: string
  [key: string]: unknown
}

export interface UpdateCheckResult extends SuccessResult {
  has_update?: boolean
  update?: UpdateInfo | null
}

export interface UpdateProgress extends SuccessResult {
  downloading: boolean
  /** 0..100 while running (may pass 100), 100 when done, -1 after a failure. */
  progress: number
  downloaded_bytes: number
  total_bytes: number
  downloaded_file: string | null
}

// ---- The user's control over recording: pause, indicator, private windows ----

/** 15 minutes, 30 minutes, 1 hour, until tomorrow, until resumed, or resume. */
export type PauseDuration = '15m' | '30m' | '1h' | 'tomorrow' | 'indefinite' | 'off'

/** What recording is doing right now; times are local ISO 8601 text. */
export interface RecordingState extends SuccessResult {
  paused: boolean
  /** "已暂停，至 hh:mm", "已暂停，直到手动恢复" or "". */
  pause_text: string
  paused_until: string | null
  last_capture_at: string | null
  next_capture_at: string | null
  /** Why nothing is recorded (not logged in, device not bound); "" while recording. */
  hold_reason: string
}

export interface PrivateWindowList {
  apps: string[]
  title_patterns: string[]
}

export type PrivateWindowsResult = SuccessResult & PrivateWindowList

/** The bridge's operations and their positional arguments. */
export interface DesktopApi {
  get_bootstrap(): Promise<BootstrapPayload>
  check_login_status(): Promise<LoginStatus>
  login(payload: LoginPayload): Promise<LoginResult>
  register(payload: RegisterPayload): Promise<LoginResult>
  bind_device_api(payload: { device_name: string }): Promise<SuccessResult>
  logout(): Promise<SuccessResult>
  get_dashboard(): Promise<DashboardPayload>
  get_dashboard_data(include_tokens?: boolean): Promise<DashboardPayload>
  get_runtime_state(include_tokens?: boolean): Promise<RuntimeState>
  get_open_api_key(regenerate?: boolean): Promise<CloudEnvelope<OpenApiKeyData>>
  get_log_calendar(month?: string): Promise<CalendarPayload>
  get_log_day(day_key: string): Promise<DayPayload>
  get_log_entry(entry_id: string): Promise<EntryPayload>
  save_settings(payload: Record<string, unknown>): Promise<OkResult>
  get_autostart_status(): Promise<AutostartStatus>
  get_config_status(): Promise<ConfigStatus>
  toggle_autostart(payload: { enabled: boolean }): Promise<AutostartToggleResult>
  capture_now(): Promise<OkResult>
  open_log_dir(): Promise<OkResult>
  get_app_version(): Promise<VersionResult>
  check_update(): Promise<UpdateCheckResult>
  download_update(payload?: UpdateInfo | null): Promise<SuccessResult>
  install_update(): Promise<SuccessResult>
  skip_update(payload: { version?: string }): Promise<SuccessResult>
  get_update_progress(): Promise<UpdateProgress>
  open_download_page(): Promise<SuccessResult>
  quit_app(): Promise<OkResult>
  create_report(payload: CreateReportPayload): Promise<CreateReportResult>
  get_reports(page?: number, limit?: number): Promise<ReportList>
  get_report_detail(report_id: string): Promise<ReportDetail>
  delete_report(report_id: string): Promise<SuccessResult>
  get_work_summary(work_date?: string): Promise<CloudEnvelope<WorkSummary | null>>
  generate_work_summary(): Promise<SuccessResult>
  get_idle_stats(payload: IdleStatsQuery): Promise<CloudEnvelope<IdleStatsData>>
  get_timeline(payload?: TimelineQuery | null): Promise<CloudEnvelope<TimelineData>>
  select_pdf_save_path(default_filename?: string): Promise<PdfPathResult>
  save_pdf_to_path(base64_pdf: string, file_path: string): Promise<PdfPathResult>
  open_lobster_page(): Promise<SuccessResult>
  show_window(): Promise<null>
  open_logs_view(): Promise<null>
  // The day timeline with previews and the search of descriptions.
  get_log_day_timeline(day_key: string): Promise<DayTimeline>
  search_logs(payload: LogSearchQuery): Promise<LogSearchResult>
  get_week_numbers(day_key?: string): Promise<WeekNumbers>
  // The user's control over recording.
  get_recording_state(): Promise<RecordingState>
  pause_recording(payload: { duration: PauseDuration }): Promise<RecordingState>
  resume_recording(): Promise<RecordingState>
  get_private_windows(): Promise<PrivateWindowsResult>
  save_private_windows(payload: PrivateWindowList): Promise<PrivateWindowsResult>
}

// --- Day timeline and search ---

export type RecordStatus = 'ok' | 'skipped' | 'failed'

export interface RecordPreview {
  id: string
  recorded_at: string
  time: string
  /** Seconds from the day's local midnight; null when the record's time does not read. */
  second_of_day: number | null
  preview: string
  trigger: string
  manual: boolean
  monitors: string[]
  status: RecordStatus
  error: string
}

export interface IdleSpan {
  start_second: number
  end_second: number
  start: string
  end: string
  duration: number
}

export interface DayNumbers {
  record_count: number
  failed_count: number
  skipped_count: number
  first_activity: string | null
  last_activity: string | null
  idle_seconds: number
  idle_sessions: number
  /** Between the first and the last record, less the idle time inside; null without records. */
  active_seconds: number | null
}

export interface DayTimeline extends SuccessResult {
  day?: string
  prev_day?: string
  next_day?: string
  count?: number
  numbers?: DayNumbers
  idle_spans?: IdleSpan[]
  /** The idle statistics could not be read; the records still show. */
  idle_error?: string | null
  /** Oldest first. */
  entries?: RecordPreview[]
}

export interface LogSearchQuery {
  query: string
  start_date?: string
  end_date?: string
}

export interface SearchHit {
  id: string
  time: string
  second_of_day: number | null
  snippet: string
}

export interface SearchDay {
  day: string
  count: number
  hits: SearchHit[]
}

export interface LogSearchResult extends SuccessResult {
  query?: string
  start_date?: string
  end_date?: string
  total?: number
  truncated?: boolean
  days?: SearchDay[]
}

export type OperationName = keyof DesktopApi

export type Transport = 'window' | 'browser'

declare global {
  interface Window {
    desktopApi?: Partial<Record<string, (...args: unknown[]) => Promise<unknown>>>
    desktopApiTransport?: Transport
  }
}

export interface WeekNumbers extends SuccessResult {
  /** Monday of the week. */
  start_date?: string
  end_date?: string
  record_count?: number
  /** null when the idle statistics could not be read. */
  idle_seconds?: number | null
  idle_sessions?: number | null
}
