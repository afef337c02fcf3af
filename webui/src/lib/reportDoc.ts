// A report's Markdown as the three things people take away from it: the page's HTML, plain
// text to paste into another system, and the blocks that the PDF writer lays out.
import MarkdownIt from 'markdown-it'
import type Token from 'markdown-it/lib/token.mjs'

// CommonMark without raw HTML: the model's text is never trusted as markup.
const md = new MarkdownIt('commonmark', { html: false })

export function reportHtml(markdown: string): string {
  return md.render(markdown ?? '')
}

export type BlockKind = 'heading' | 'paragraph' | 'item' | 'code' | 'rule'

export interface Block {
  kind: BlockKind
  /** 1–6 for headings, else 0. */
  level: number
  /** List nesting depth, 0 outside lists. */
  depth: number
  /** "• " or "3. " for list items. */
  marker: string
  text: string
}

function inlineText(t: Token): string {
  return (t.children ?? [])
    .map((c) => (c.type === 'softbreak' || c.type === 'hardbreak' ? '\n' : c.type === 'image' ? c.content : c.content))
    .join('')
}

export function reportBlocks(markdown: string): Block[] {
  const tokens = md.parse(markdown ?? '', {})
  const blocks: Block[] = []
  // Per open list: ordered or not, and the next number.
  const lists: { ordered: boolean; next: number }[] = []
  let marker = ''
  let heading = 0
  for (const t of tokens) {
    switch (t.type) {
      case 'bullet_list_open':
        lists.push({ ordered: false, next: 0 })
        break
      case 'ordered_list_open':
        lists.push({ ordered: true, next: Number(t.attrGet('start') ?? 1) })
        break
      case 'bullet_list_close':
      case 'ordered_list_close':
        lists.pop()
        break
      case 'list_item_open': {
        const l = lists[lists.length - 1]
        marker = l?.ordered ? `${l.next++}. ` : '• '
        break
      }
      case 'heading_open':
        heading = Number(t.tag.slice(1))
        break
      case 'heading_close':
        heading = 0
        break
      case 'inline': {
        const text = inlineText(t)
        if (heading) blocks.push({ kind: 'heading', level: heading, depth: 0, marker: '', text })
        else if (lists.length > 0) {
          blocks.push({ kind: 'item', level: 0, depth: lists.length, marker, text })
          // A second paragraph of the same item carries no marker.
          marker = ''
        } else blocks.push({ kind: 'paragraph', level: 0, depth: 0, marker: '', text })
        break
      }
      case 'fence':
      case 'code_block':
        blocks.push({ kind: 'code', level: 0, depth: lists.length, marker: '', text: t.content.replace(/\n$/, '') })
        break
      case 'hr':
        blocks.push({ kind: 'rule', level: 0, depth: 0, marker: '', text: '' })
        break
    }
  }
  return blocks
}

/** The report as plain text: headings and paragraphs apart, list items indented with their markers. */
export function reportPlainText(markdown: string): string {
  const out: string[] = []
  for (const b of reportBlocks(markdown)) {
    const indent = '  '.repeat(Math.max(0, b.depth - 1))
    if (b.kind === 'rule') out.push('')
    else if (b.kind === 'item') out.push(`${indent}${b.marker || '  '}${b.text}`)
    else out.push(`${indent}${b.text}`, '')
  }
  return out.join('\n').replace(/\n{3,}/g, '\n\n').trim() + '\n'
}
