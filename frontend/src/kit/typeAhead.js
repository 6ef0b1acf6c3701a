// Type-ahead of list controls: letters typed in quick succession search together.
import { keyName } from './keyNames.js';

export const TYPE_AHEAD_MS = 700;

/** A key that may feed the buffer: one character, without Ctrl, Meta or Alt (Shift is fine). */
export function isTypeAheadKey(event) {
  return keyName(event).length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
}

/** The buffer after `key` pressed at `now` (ms): a pause longer than 700 ms starts a new search. */
export function typeAheadBuffer(buffer, lastTime, key, now) {
  const lower = key.toLowerCase();
  return now - lastTime > TYPE_AHEAD_MS ? lower : buffer + lower;
}

/** Index of the first label, in display order, that starts with the buffer; -1 when none does. */
export function findTypeAheadMatch(labels, buffer) {
  return labels.findIndex((label) => String(label ?? '').toLowerCase().startsWith(buffer));
}
