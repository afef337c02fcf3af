import { describe, expect, it } from 'vitest'
import { safeHtml } from './sanitize'

describe('safeHtml', () => {
  it.each([
    ['<p>用户正在<strong>写代码</strong></p>', '<p>用户正在<strong>写代码</strong></p>'],
    ['<img src=x onerror="alert(1)">', '<img src="x">'],
    ['<script>alert(1)</script><p>ok</p>', '<p>ok</p>'],
    ['<a href="javascript:alert(1)">x</a>', '<a>x</a>'],
    ['<a href="https://example.com">x</a>', '<a href="https://example.com" target="_blank" rel="noopener noreferrer">x</a>'],
    ['', ''],
  ])('%s', (input, out) => {
    expect(safeHtml(input)).toBe(out)
  })
})
