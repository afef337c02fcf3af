// Saves a file the page made (a report's PDF or Markdown) the way the transport allows.
import { api, expectSuccess, transport } from '../api'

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
