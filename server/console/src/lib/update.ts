// The update form's rules and the local digest that the server's is checked against.

export function versionProblem(version: string): string | null {
  if (version.trim() === '') return '请输入版本号'
  if (!/^\d{1,6}(\.\d{1,6}){0,3}$/.test(version.trim())) return '版本号格式应为 1.2.3'
  return null
}

export function hex(bytes: ArrayBuffer): string {
  return [...new Uint8Array(bytes)].map((b) => b.toString(16).padStart(2, '0')).join('')
}

/** SHA-256 of the file in this browser; null where the page is not a secure context. */
export async function localSha256(file: Blob): Promise<string | null> {
  if (typeof crypto === 'undefined' || !crypto.subtle) return null
  return hex(await crypto.subtle.digest('SHA-256', await file.arrayBuffer()))
}
