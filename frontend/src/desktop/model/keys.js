// The keyboard of the desktop icon layer as plain rules: which key asks for what, where the arrow keys lead,
// type-to-select, and the icon size a Ctrl+wheel step picks. No DOM; the layer's view feeds it plain values.
import { displayName } from '../../files/model/pathUtils.js';
import { newestSelected } from './selection.js';

/** A pause longer than this starts a new type-to-select text (the desktop's own, longer than a list's). */
export const TYPE_SELECT_MS = 800;

export const ICON_SIZE_ORDER = Object.freeze(['small', 'medium', 'large']);

const NAVIGATION_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

export const isNavigationKey = (key) => NAVIGATION_KEYS.has(key);

/**
 * What a key press asks of the layer, or null when the key is not the layer's and goes on to the page.
 *
 * @param {{key: string, ctrlKey?: boolean, metaKey?: boolean, altKey?: boolean, shiftKey?: boolean}} event
 * @param {object} ctx  {owns (the layer owns the keyboard), bodyFocused (the focus is the page body or none),
 *   anyVisible, selectedCount, fileSelectedCount, focusRingOnFocused, singleFileSelected}
 * @returns {{type: string, [extra]: any} | null}
 */
export function desktopKeyAction(event, ctx) {
  const key = String(event.key ?? '');
  const ctrl = Boolean(event.ctrlKey || event.metaKey);
  const alt = Boolean(event.altKey);
  const shift = Boolean(event.shiftKey);
  const lower = key.length === 1 ? key.toLowerCase() : key;

  if (key === 'F5' && ctx.owns) return { type: 'refresh' };
  if (ctrl && !alt && ctx.owns) {
    if (shift && lower === 'n') return { type: 'newFolder' };
    if (lower === 'z') return { type: 'undo' };
    if ((lower === 'c' || lower === 'x') && ctx.fileSelectedCount > 0) return { type: 'copy', cut: lower === 'x' };
    if (lower === 'v') return { type: 'paste' };
  }
  if (!ctx.anyVisible) return null;

  const hasSelection = ctx.selectedCount > 0;
  if (ctrl && !alt && lower === 'a' && ctx.owns) return { type: 'selectAll' };
  if (key === 'Escape' && hasSelection) return { type: 'clear' };
  if ((key === 'ContextMenu' || (key === 'F10' && shift)) && ctx.owns) return { type: 'contextMenu' };
  if (isNavigationKey(key) && ctx.owns && !alt) {
    if (!ctrl) return { type: 'move', key, extend: shift };
    if (!shift) return { type: 'focus', key };
  }
  if (key === ' ' && ctx.focusRingOnFocused && ctx.owns) return { type: 'toggleFocused' };
  if (key === 'Delete' && hasSelection && ctx.owns) return { type: 'delete', permanent: shift };
  if (key.length === 1 && key !== ' ' && !ctrl && !alt && ctx.owns) return { type: 'typeSelect', char: key };
  if (key === 'Enter' && alt && hasSelection) return { type: 'properties' };
  if (ctx.bodyFocused) {
    if (key === 'F2' && ctx.singleFileSelected) return { type: 'rename' };
    if (key === 'Enter' && !alt && hasSelection) return { type: 'open' };
  }
  return null;
}

/** The entry keyboard moves start from: the focus, else the anchor, else the newest selected key. */
export function currentKeyboardKey(state, visibleKeys) {
  const shown = new Set(visibleKeys);
  if (state.focusKey != null && shown.has(state.focusKey)) return state.focusKey;
  if (state.anchor != null && shown.has(state.anchor)) return state.anchor;
  return newestSelected(state.selection);
}

/** A page of the column order: the icons of one primary-monitor column, less one. */
export function pageStep(primaryHeight, cellHeight) {
  const rows = cellHeight > 0 ? Math.floor(primaryHeight / cellHeight) : 0;
  return Math.max(1, rows - 1);
}

function columnOrder(items) {
  return items
    .map((item, index) => ({ item, index }))
    .sort((a, b) => a.item.x - b.item.x || a.item.y - b.item.y || a.index - b.index)
    .map(({ item }) => item);
}

const AHEAD = {
  ArrowLeft: (p, q) => q.x < p.x - 1,
  ArrowRight: (p, q) => q.x > p.x + 1,
  ArrowUp: (p, q) => q.y < p.y - 1,
  ArrowDown: (p, q) => q.y > p.y + 1,
};

/**
 * The key a navigation key leads to from `current`, or null for no move.
 * `items` are the visible entries {key, x, y} in drawing order.
 */
export function nextKeyByDirection(items, current, key, page = 1) {
  if (!items.length) return null;
  const ordered = columnOrder(items);
  const at = current == null ? -1 : ordered.findIndex((item) => item.key === current);
  const last = ordered.length - 1;
  if (key === 'Home') return ordered[0].key;
  if (key === 'End') return ordered[last].key;
  if (key === 'PageDown') return ordered[at < 0 ? 0 : Math.min(last, at + page)].key;
  if (key === 'PageUp') return ordered[at < 0 ? last : Math.max(0, at - page)].key;
  const ahead = AHEAD[key];
  if (!ahead) return null;
  if (at < 0) return key === 'ArrowLeft' || key === 'ArrowUp' ? ordered[last].key : ordered[0].key;
  const p = ordered[at];
  const across = key === 'ArrowLeft' || key === 'ArrowRight';
  let best = null;
  let bestScore = Infinity;
  for (const q of items) {
    if (q.key === p.key || !ahead(p, q)) continue;
    const dx = Math.abs(q.x - p.x);
    const dy = Math.abs(q.y - p.y);
    const score = across ? dx * 1000 + dy : dy * 1000 + dx;
    if (score < bestScore) {
      best = q;
      bestScore = score;
    }
  }
  return best ? best.key : null;
}

/** The state after the keyboard moved to `key`: focused with its outline, then added or selected alone. */
export function applyKeyboardSelection(state, key, extend) {
  if (extend) {
    const selection = new Set(state.selection);
    selection.delete(key);
    selection.add(key);
    return { ...state, selection, anchor: key, focusKey: key, showFocusRing: true };
  }
  return { ...state, selection: new Set([key]), anchor: key, focusKey: key, showFocusRing: true };
}

export function moveFocusOnly(state, key) {
  return { ...state, focusKey: key, showFocusRing: true };
}

/** The text under an icon: a virtual item's display name; else the name without a link's extension. */
export function iconLabel(entry, virtual) {
  const name = entry?.name || String(entry?.path ?? '').split('/').filter(Boolean).pop() || '';
  return virtual ? name : displayName(name);
}

/** The type-to-select text after `char` typed at `now`: a pause over 800 ms starts over. */
export function typeSelectText(text, lastAt, char, now) {
  const lower = char.toLocaleLowerCase();
  return now - lastAt > TYPE_SELECT_MS ? lower : text + lower;
}

/**
 * The first visible entry, searching from just after the anchor and wrapping round, whose label starts with
 * `text` (case-insensitive); null when none does. `items` are {key, label} in drawing order.
 */
export function typeSelectMatch(items, anchor, text) {
  if (!items.length || !text) return null;
  const from = anchor == null ? -1 : items.findIndex((item) => item.key === anchor);
  for (let step = 1; step <= items.length; step += 1) {
    const item = items[(from + step + items.length) % items.length];
    if (String(item.label ?? '').toLocaleLowerCase().startsWith(text)) return item.key;
  }
  return null;
}

/** The icon size one Ctrl+wheel step picks: larger for a negative delta, smaller for a positive one, clamped. */
export function wheelIconSize(current, delta) {
  if (!delta) return null;
  const at = Math.max(0, ICON_SIZE_ORDER.indexOf(current));
  const next = ICON_SIZE_ORDER[Math.min(ICON_SIZE_ORDER.length - 1, Math.max(0, at + (delta < 0 ? 1 : -1)))];
  return next === current ? null : next;
}

/** Where a keyboard-opened menu points at an element's box: up to 24 px into it. */
export function keyboardMenuPoint(box) {
  return {
    x: Math.round(box.left + Math.min(box.width / 2, 24)),
    y: Math.round(box.top + Math.min(box.height / 2, 24)),
  };
}
