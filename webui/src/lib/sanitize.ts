// HTML from the program is escaped by its renderer already; it still goes through DOMPurify before it reaches the page.
import DOMPurify from 'dompurify'

export function safeHtml(html: string | null | undefined): string {
  if (!html) return ''
  return DOMPurify.sanitize(html, { USE_PROFILES: { html: true } })
}
