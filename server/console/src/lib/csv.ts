// Reads the user list that the import takes: a header row naming the columns (手机号 or
// phone, 姓名 or name, 职位 or position, 部门 or department, in any order), then one user
// per row. Quoted fields, doubled quotes, CRLF and a UTF-8 byte-order mark are handled.
import type { NewUser } from '../api/types'

export interface ParsedCsv {
  users: (NewUser & { line: number })[]
  errors: { line: number; reason: string }[]
}

const COLUMNS: Record<string, keyof NewUser> = {
  手机号: 'phone',
  phone: 'phone',
  姓名: 'name',
  name: 'name',
  职位: 'position',
  position: 'position',
  部门: 'department',
  department: 'department',
}

/** What the server takes as a phone number. */
export const PHONE = /^\+?[0-9]{5,20}$/

/** Rows of fields with the line each row starts on. */
export function splitCsv(text: string): { line: number; fields: string[] }[] {
  const rows: { line: number; fields: string[] }[] = []
  let fields: string[] = []
  let field = ''
  let quoted = false
  let line = 1
  let rowLine = 1
  const s = text.startsWith('\ufeff') ? text.slice(1) : text
  const endRow = () => {
    fields.push(field)
    if (fields.some((f) => f.trim() !== '')) rows.push({ line: rowLine, fields })
    fields = []
    field = ''
  }
  for (let i = 0; i < s.length; i++) {
    const c = s[i]
    if (quoted) {
      if (c === '"' && s[i + 1] === '"') {
        field += '"'
        i++
      } else if (c === '"') quoted = false
      else {
        if (c === '\n') line++
        field += c
      }
    } else if (c === '"' && field === '') quoted = true
    else if (c === ',') {
      fields.push(field)
      field = ''
    } else if (c === '\n' || c === '\r') {
      if (c === '\r' && s[i + 1] === '\n') i++
      endRow()
      line++
      rowLine = line
    } else field += c
  }
  if (field !== '' || fields.length > 0) endRow()
  return rows
}

export function parseUsersCsv(text: string): ParsedCsv {
  const rows = splitCsv(text)
  const result: ParsedCsv = { users: [], errors: [] }
  if (rows.length === 0) return { ...result, errors: [{ line: 1, reason: '文件为空' }] }
  const header = rows[0].fields.map((h) => COLUMNS[h.trim().toLowerCase()] ?? COLUMNS[h.trim()])
  for (const need of ['phone', 'name'] as const) {
    if (!header.includes(need)) {
      return { ...result, errors: [{ line: rows[0].line, reason: '表头须包含“手机号”和“姓名”列' }] }
    }
  }
  for (const row of rows.slice(1)) {
    const user: NewUser & { line: number } = { line: row.line, phone: '', name: '', position: '', department: null }
    header.forEach((key, i) => {
      if (!key) return
      const value = (row.fields[i] ?? '').trim()
      if (key === 'department') user.department = value === '' ? null : value
      else user[key] = value
    })
    if (!PHONE.test(user.phone)) result.errors.push({ line: row.line, reason: `手机号格式不正确：${user.phone}` })
    else if (user.name === '') result.errors.push({ line: row.line, reason: '姓名不能为空' })
    else result.users.push(user)
  }
  return result
}
