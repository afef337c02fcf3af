import { describe, expect, it } from 'vitest'
import { reportBlocks, reportHtml, reportPlainText } from './reportDoc'

const REPORT = ['# 张三 工作日报', '岗位：工程师&emsp;&emsp;部门：研发部', '', '## 今日工作', '1. 整理 **预算评审**', '2. 编写测试', '   - 单元测试', '', '<script>alert(1)</script>'].join('\n')

describe('report document', () => {
  it('renders CommonMark, decodes entities and keeps raw HTML as text', () => {
    const html = reportHtml(REPORT)
    expect(html).toContain('<h1>张三 工作日报</h1>')
    expect(html).toContain('岗位：工程师\u2003\u2003部门：研发部')
    expect(html).not.toContain('&amp;emsp;')
    expect(html).toContain('<ol>')
    expect(html).toContain('<strong>预算评审</strong>')
    expect(html).not.toContain('<script>')
  })

  it('lays the report out as blocks with list markers and depth', () => {
    const blocks = reportBlocks(REPORT)
    expect(blocks.map((b) => [b.kind, b.level, b.depth, b.marker, b.text])).toEqual([
      ['heading', 1, 0, '', '张三 工作日报'],
      ['paragraph', 0, 0, '', '岗位：工程师\u2003\u2003部门：研发部'],
      ['heading', 2, 0, '', '今日工作'],
      ['item', 0, 1, '1. ', '整理 预算评审'],
      ['item', 0, 1, '2. ', '编写测试'],
      ['item', 0, 2, '• ', '单元测试'],
      ['paragraph', 0, 0, '', '<script>alert(1)</script>'],
    ])
  })

  it('gives plain text to paste elsewhere', () => {
    expect(reportPlainText(REPORT)).toBe(
      '张三 工作日报\n\n岗位：工程师\u2003\u2003部门：研发部\n\n今日工作\n\n1. 整理 预算评审\n2. 编写测试\n  • 单元测试\n<script>alert(1)</script>\n',
    )
  })
})
