import { describe, expect, it } from 'vitest'
import { parseUsersCsv, splitCsv } from './csv'

describe('splitCsv', () => {
  it('keeps commas, quotes and line breaks inside quoted fields and counts lines', () => {
    const rows = splitCsv('\ufeffa,b\r\n"x, y","say ""hi""\nthere"\n\nlast,1')
    expect(rows).toEqual([
      { line: 1, fields: ['a', 'b'] },
      { line: 2, fields: ['x, y', 'say "hi"\nthere'] },
      { line: 5, fields: ['last', '1'] },
    ])
  })
})

describe('parseUsersCsv', () => {
  it('reads Chinese or English headers in any order', () => {
    const a = parseUsersCsv('姓名,手机号,部门\n张三,13800000000,研发部\n李四,13900000001,\n')
    expect(a.errors).toEqual([])
    expect(a.users).toEqual([
      { line: 2, phone: '13800000000', name: '张三', position: '', department: '研发部' },
      { line: 3, phone: '13900000001', name: '李四', position: '', department: null },
    ])
    const b = parseUsersCsv('Phone,Name,Position\n 13800000000 , 张三 ,工程师')
    expect(b.users[0]).toMatchObject({ phone: '13800000000', name: '张三', position: '工程师' })
  })

  it.each([
    ['', '文件为空'],
    ['名字,电话\n张三,13800000000', '表头'],
  ])('refuses %j as a whole', (text, reason) => {
    const r = parseUsersCsv(text)
    expect(r.users).toEqual([])
    expect(r.errors[0].reason).toContain(reason)
  })

  it('lists bad rows with their line and keeps the good ones', () => {
    const r = parseUsersCsv('手机号,姓名\n1234,张三\n13800000000,\n13800000001,王五\n1380000000x,赵六')
    expect(r.users.map((u) => u.phone)).toEqual(['13800000001'])
    expect(r.errors.map((e) => e.line)).toEqual([2, 3, 5])
  })
})
