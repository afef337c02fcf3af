// Writes a report as a PDF of real text: selectable, searchable and pasteable, with a
// Chinese font embedded (only the glyphs the report uses). The writer and the font load
// only when someone exports, so they never weigh on the first screen.
import type { jsPDF as JsPdf } from 'jspdf'
import fontUrl from '@expo-google-fonts/noto-sans-sc/400Regular/NotoSansSC_400Regular.ttf?url'
import { reportBlocks, type Block } from './reportDoc'

const PAGE = { width: 210, height: 297, margin: 18 }
const FONT = 'NotoSansSC'
const PT_TO_MM = 0.3528
const HEADING_PT = [0, 18, 15, 13, 12, 11.5, 11]
const BODY_PT = 10.5

// jsPDF takes the font as a binary string. It is read anew for each export and not kept:
// held, it would sit in the page's heap (10 MB) for as long as the window lives.
async function loadFont(): Promise<string> {
  const bytes = new Uint8Array(await (await fetch(fontUrl)).arrayBuffer())
  let text = ''
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  return text
}

function fontSize(b: Block): number {
  return b.kind === 'heading' ? HEADING_PT[b.level] : BODY_PT
}

export interface PdfReport {
  title: string
  /** One line under the title: range, counts, model. */
  meta: string
  markdown: string
}

export async function reportPdf(report: PdfReport): Promise<Blob> {
  const [{ jsPDF }, font] = await Promise.all([import('jspdf'), loadFont()])
  const pdf: JsPdf = new jsPDF({ unit: 'mm', format: 'a4', orientation: 'portrait' })
  pdf.addFileToVFS(`${FONT}.ttf`, font)
  pdf.addFont(`${FONT}.ttf`, FONT, 'normal', 'Identity-H')
  pdf.setFont(FONT, 'normal')
  pdf.setProperties({ title: report.title, creator: 'OrvessaAI日报助手' })

  const width = PAGE.width - 2 * PAGE.margin
  let y = PAGE.margin
  const room = (h: number) => {
    if (y + h > PAGE.height - PAGE.margin) {
      pdf.addPage()
      y = PAGE.margin
    }
  }
  const write = (text: string, pt: number, indent = 0, gapAfter = 0) => {
    pdf.setFontSize(pt)
    const lineH = pt * PT_TO_MM * 1.55
    for (const line of pdf.splitTextToSize(text, width - indent) as string[]) {
      room(lineH)
      pdf.text(line, PAGE.margin + indent, y + pt * PT_TO_MM)
      y += lineH
    }
    y += gapAfter
  }

  write(report.title, 20, 0, 1.5)
  pdf.setTextColor(110)
  write(report.meta, 9, 0, 4)
  pdf.setTextColor(20)
  for (const b of reportBlocks(report.markdown)) {
    const pt = fontSize(b)
    if (b.kind === 'rule') {
      room(4)
      pdf.setDrawColor(200)
      pdf.line(PAGE.margin, y + 2, PAGE.margin + width, y + 2)
      y += 4
    } else if (b.kind === 'heading') {
      y += 2
      write(b.text, pt, 0, 1.5)
    } else if (b.kind === 'item') {
      const indent = 5 * b.depth
      write(`${b.marker}${b.text}`, pt, indent, 0.8)
    } else {
      write(b.text, pt, 5 * b.depth, 2)
    }
  }
  return pdf.output('blob')
}
