// Turns a rendered report into a PDF. The libraries load only when a user exports, so they never weigh on the first screen.
// The page is drawn to a canvas (html2canvas) and cut into A4 pages (jsPDF): Chinese text then needs no embedded font.
import { api, expectSuccess, transport } from '../api'

const A4_WIDTH_MM = 210
const A4_HEIGHT_MM = 297
const MARGIN_MM = 12

export async function renderPdf(element: HTMLElement): Promise<Blob> {
  const [{ default: html2canvas }, { jsPDF }] = await Promise.all([import('html2canvas'), import('jspdf')])
  const canvas = await html2canvas(element, {
    scale: 2,
    backgroundColor: '#ffffff',
    // Paper is white: draw the light theme even when the window is dark.
    onclone: (doc) => doc.documentElement.classList.remove('dark'),
  })
  const pdf = new jsPDF({ unit: 'mm', format: 'a4', orientation: 'portrait' })
  const contentWidth = A4_WIDTH_MM - 2 * MARGIN_MM
  const pageHeightMm = A4_HEIGHT_MM - 2 * MARGIN_MM
  const pxPerMm = canvas.width / contentWidth
  const pageHeightPx = Math.floor(pageHeightMm * pxPerMm)
  const slice = document.createElement('canvas')
  slice.width = canvas.width
  for (let top = 0, page = 0; top < canvas.height; top += pageHeightPx, page++) {
    const h = Math.min(pageHeightPx, canvas.height - top)
    slice.height = h
    const ctx = slice.getContext('2d')!
    ctx.fillStyle = '#ffffff'
    ctx.fillRect(0, 0, slice.width, h)
    ctx.drawImage(canvas, 0, top, canvas.width, h, 0, 0, canvas.width, h)
    if (page > 0) pdf.addPage()
    pdf.addImage(slice.toDataURL('image/jpeg', 0.92), 'JPEG', MARGIN_MM, MARGIN_MM, contentWidth, h / pxPerMm)
  }
  return pdf.output('blob')
}

export function blobToBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onload = () => resolve(String(reader.result))
    reader.onerror = () => reject(reader.error ?? new Error('读取 PDF 失败'))
    reader.readAsDataURL(blob)
  })
}

/** Saves the PDF the way the current transport allows; returns the message to show, or null when the user cancelled. */
export async function savePdf(blob: Blob, fileName: string): Promise<string | null> {
  if (transport() === 'window') {
    const chosen = await api.select_pdf_save_path(fileName)
    if (!chosen.success && chosen.message === '用户取消') return null
    expectSuccess(chosen, '选择路径失败')
    const saved = expectSuccess(await api.save_pdf_to_path(await blobToBase64(blob), chosen.path!), '保存失败')
    return `已保存到 ${saved.path ?? chosen.path}`
  }
  const url = URL.createObjectURL(blob)
  try {
    const a = document.createElement('a')
    a.href = url
    a.download = fileName
    document.body.appendChild(a)
    a.click()
    a.remove()
  } finally {
    setTimeout(() => URL.revokeObjectURL(url), 10_000)
  }
  return `已开始下载 ${fileName}`
}
