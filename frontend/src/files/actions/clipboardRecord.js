// The page's own file clipboard, kept in the local store beside the system's: panes of one page paste from
// it even when the system clipboard cannot be written, and the status lines show what it holds.

/** The record {paths, cut}, or null when it holds nothing. */
export function clipboardRecord(store) {
  const record = store.clipboard;
  return record && Array.isArray(record.paths) && record.paths.length ? record : null;
}

export function setClipboardRecord(store, paths, cut) {
  store.clipboard = { paths: paths.slice(), cut: Boolean(cut) };
}

export function clearClipboardRecord(store) {
  store.clipboard = null;
}

/**
 * What a paste takes: the system clipboard's files when it holds any (they may come from another program),
 * else the page's record; null when both are empty. A failure to read the system clipboard is only an
 * empty one.
 */
export async function pasteSource(api, store) {
  try {
    const files = await api.clipboardGetFiles();
    if (Array.isArray(files?.paths) && files.paths.length) return { paths: files.paths, cut: Boolean(files.cut) };
  } catch {
    // The page's record serves.
  }
  const record = clipboardRecord(store);
  return record ? { paths: record.paths.slice(), cut: record.cut } : null;
}

/** True when a paste would find something to paste. */
export async function probeClipboard(api, store) {
  return (await pasteSource(api, store)) !== null;
}
