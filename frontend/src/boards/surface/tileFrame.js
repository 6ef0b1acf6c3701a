// The floating frame around one tile's pane: title bar with its buttons, the pane, eight resize handles.
// A frame lives as long as its tile keeps its pane and is patched in place (box, flags, title), so these are
// functions over the frame element rather than an object with a life of its own.
import { isolatedText } from '../../kit/bidiText.js';
import { el } from '../../kit/domKit.js';
import { lineIcon, path } from '../../kit/icons.js';
import { ROLLED_UP_HEIGHT } from '../model/boardGeometry.js';
import { FRAME_HANDLES } from './model/surfaceModel.js';

export const FRAME_ACTIVE_Z = 10;
export const FRAME_Z = 1;
// The title bar above the pane, in CSS pixels (the style sheet's height of .float-bar).
export const FRAME_BAR_HEIGHT = 26;

const listIcon = lineIcon([path('M5 7h14M5 12h14M5 17h14')], { size: 12, strokeWidth: 2.2 });

/** Gives an element the left, top, width and height of a canvas rectangle. */
export function placeBox(element, rect) {
  element.style.left = `${rect.x}px`;
  element.style.top = `${rect.y}px`;
  element.style.width = `${rect.w}px`;
  element.style.height = `${rect.h}px`;
}

/** The box a frame is drawn in: a rolled-up tile is only its title bar high. */
export function frameBox(tile, drawn) {
  return tile.rolledUp ? { ...drawn, h: ROLLED_UP_HEIGHT } : drawn;
}

function barButton(act, extraClass, content, title) {
  return el(`button.float-bar-btn.${extraClass}`, { type: 'button', dataset: { act }, title, 'aria-label': title }, [
    content,
  ]);
}

// A frame without its tile: the bar with the buttons of the view and the kind, and the handles. A board
// draws a frame per tile on every full render, and copying one is far cheaper than building it.
function frameTemplate(desktop, smart) {
  const buttons = [];
  if (desktop) buttons.push(barButton('view', 'view-tw-btn', listIcon(), '切换图标 / 列表'));
  buttons.push(barButton('roll', 'roll-btn', '', ''), barButton('lock', 'lock-btn', '', ''));
  if (smart) buttons.push(barButton('rule', 'rule-btn', '⚙', '编辑智能格规则'));
  buttons.push(barButton('more', 'more-btn', '⋯', '更多操作'));
  return el('div.float-tile', {}, [
    el('div.float-bar', {}, [el('span.float-bar-title'), el('div.float-bar-actions', {}, buttons)]),
    ...FRAME_HANDLES.map((handle) => el(`div.float-resize.fr-${handle}`, { dataset: { edges: handle } })),
  ]);
}

const frameTemplates = new Map();

/** A new frame for the tile around the pane's root; `view` is the surface's layout view. */
export function buildTileFrame(tile, paneRoot, view) {
  const desktop = view === 'desktop';
  const smart = tile.data.kind === 'smart';
  const key = `${desktop}/${smart}`;
  if (!frameTemplates.has(key)) frameTemplates.set(key, frameTemplate(desktop, smart));
  const frame = frameTemplates.get(key).cloneNode(true);
  frame.dataset.tile = tile.id;
  frame.firstChild.after(paneRoot);
  applyFrameFlags(frame, tile);
  return frame;
}

function setButton(button, on, text, title) {
  if (!button) return;
  button.classList.toggle('on', on);
  button.textContent = text;
  button.title = title;
  button.setAttribute('aria-label', title);
}

/** Classes, button states, view attribute and opacity from the tile's flags. */
export function applyFrameFlags(frame, tile) {
  frame.classList.toggle('fence', tile.data.kind === 'fence');
  frame.classList.toggle('rolled-up', tile.rolledUp === true);
  frame.classList.toggle('locked', tile.locked === true);
  frame.classList.toggle('chrome-pinned', tile.chromePinned === true);
  frame.dataset.view = tile.viewMode ?? 'large';
  if (Number.isFinite(tile.opacity)) frame.style.setProperty('--tile-opacity', String(tile.opacity / 100));
  else frame.style.removeProperty('--tile-opacity');
  const rolled = tile.rolledUp === true;
  setButton(
    frame.querySelector('.roll-btn'),
    rolled,
    rolled ? '▴' : '▾',
    rolled ? '展开格子（也可双击标题条）' : '卷起为胶囊（也可双击标题条）',
  );
  const locked = tile.locked === true;
  setButton(
    frame.querySelector('.lock-btn'),
    locked,
    locked ? '🔒' : '🔓',
    locked ? '已锁定：不可拖动 / 缩放（点击解锁）' : '锁定：禁止拖动 / 缩放',
  );
}

export function setFrameTitle(frame, text) {
  const title = frame.querySelector('.float-bar-title');
  if (title && title.textContent !== text) title.replaceChildren(...isolatedText(text));
}

export function setFrameActive(frame, active) {
  frame.classList.toggle('active', active);
  frame.style.zIndex = String(active ? FRAME_ACTIVE_Z : FRAME_Z);
}

/**
 * Marks a frame whose pane is out of view, and one that does not show at all; answers whether the pane has
 * just come into view.
 */
export function setFrameInView(frame, paneInView, frameShown = true) {
  const was = !frame.classList.contains('out-of-view');
  frame.classList.toggle('out-of-view', !paneInView);
  frame.classList.toggle('frame-hidden', !frameShown);
  return paneInView && !was;
}
