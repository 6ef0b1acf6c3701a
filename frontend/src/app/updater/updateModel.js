// The update dialog's pure parts: how much of the release notes it shows, and the download's percentage.

export const NOTES_LIMIT = 800;
export const NOTES_ELLIPSIS = '…';

function isHighSurrogate(code) {
  return code >= 0xd800 && code <= 0xdbff;
}

/** The notes as the dialog shows them: trimmed, and past NOTES_LIMIT UTF-16 units cut with an ellipsis. */
export function notesForDialog(notes) {
  const text = String(notes ?? '').trim();
  if (text.length <= NOTES_LIMIT) return text;
  // A cut between the two halves of a surrogate pair would leave half a character before the ellipsis.
  const end = isHighSurrogate(text.charCodeAt(NOTES_LIMIT - 1)) ? NOTES_LIMIT - 1 : NOTES_LIMIT;
  return text.slice(0, end) + NOTES_ELLIPSIS;
}

/** {percent} for received of total bytes: null while no total above 0 is known, never above 100. */
export function progressReport(total, received) {
  if (typeof total !== 'number' || !(total > 0)) return { percent: null };
  return { percent: Math.min(100, Math.round((received * 100) / total)) };
}

/**
 * Follows the updater's download events ("Started" with data.contentLength, "Progress" with
 * data.chunkLength) and answers the report after each one; other events leave the counts as they are.
 */
export function createDownloadProgress() {
  let total = null;
  let received = 0;
  return (event) => {
    const data = event && typeof event === 'object' ? event.data : null;
    if (event?.event === 'Started') {
      total = data?.contentLength ?? null;
    } else if (event?.event === 'Progress') {
      const chunk = Number(data?.chunkLength);
      if (Number.isFinite(chunk) && chunk > 0) received += chunk;
    }
    return progressReport(total, received);
  };
}
