// One function per call of the administrator's API (see types.ts).
import { get, post, postForm } from './client'
import type {
  ActivityDay,
  AdminSession,
  AuditEntry,
  BindingState,
  DeviceRef,
  DeviceRow,
  DisableRequest,
  ImportResult,
  LoginRequest,
  NewUser,
  Paged,
  PublishForm,
  SettingsChange,
  SettingsView,
  TeamDay,
  UpdateOffer,
  UserRow,
} from './types'

export * from './client'
export * from './types'

export const adminApi = {
  session: () => get<AdminSession>('session'),
  login: (req: LoginRequest) => post<AdminSession>('login', req),
  logout: () => post<null>('logout'),

  users: (q: { q?: string; page?: number; limit?: number }) => get<Paged<UserRow>>('users', q),
  addUser: (user: NewUser) => post<UserRow>('users/add', user),
  importUsers: (users: NewUser[]) => post<ImportResult>('users/import', { users }),
  disableUser: (req: DisableRequest) => post<UserRow>('users/disable', req),

  devices: (q: { phone?: string; state?: BindingState } = {}) => get<DeviceRow[]>('devices', q),
  approveDevice: (ref: DeviceRef) => post<DeviceRow>('devices/approve', ref),
  rejectDevice: (ref: DeviceRef) => post<DeviceRow>('devices/reject', ref),
  unbindDevice: (ref: DeviceRef) => post<null>('devices/unbind', ref),

  settings: () => get<SettingsView>('settings'),
  saveSettings: (change: SettingsChange) => post<SettingsView>('settings', change),

  updates: () => get<UpdateOffer[]>('updates'),
  publishUpdate: (f: PublishForm) => {
    const form = new FormData()
    form.set('platform', f.platform)
    form.set('version', f.version)
    form.set('forced', f.forced ? '1' : '0')
    form.set('file', f.file, f.file.name)
    return postForm<UpdateOffer>('updates/publish', form)
  },

  teamDay: (phone: string, date: string) => get<TeamDay>('team/day', { phone, date }),
  teamActivity: (phone: string, start_date: string, end_date: string) =>
    get<ActivityDay[]>('team/activity', { phone, start_date, end_date }),

  audit: (q: { q?: string; page?: number; limit?: number }) => get<Paged<AuditEntry>>('audit', q),
}
