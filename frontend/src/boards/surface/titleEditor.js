// Editing a tile's title in place of its title text. The field ends exactly once: Enter and leaving it
// commit, Escape cancels; what happens inside it (keys, presses, clicks) stays inside, so that neither the
// canvas (a move, rolling up) nor the page's keys react to it.
import { el } from '../../kit/domKit.js';
import { isComposingKey } from '../../kit/keyGuards.js';
import { TITLE_MAX_LENGTH, normalizeTileTitle } from './model/surfaceModel.js';
import { setFrameTitle } from './tileFrame.js';
import { keyName } from '../../kit/keyNames.js';

const stop = (event) => event.stopPropagation();

/** Opens the editor on the tile's frame; answers false when it cannot (no frame or pane, or one is open). */
export function beginTitleEdit(surface, id) {
  const frame = surface.frameOf(id);
  const pane = surface.panes.get(id);
  const text = frame?.querySelector('.float-bar-title');
  if (!frame || !pane || !text || frame.querySelector('.float-bar-title-input')) return false;
  const shown = pane.displayTitle;
  const input = el('input.float-bar-title-input', {
    type: 'text',
    value: shown,
    'aria-label': '格子标题',
    placeholder: '输入格子名称，留空恢复默认',
    maxlength: TITLE_MAX_LENGTH,
    spellcheck: 'false',
    autocomplete: 'off',
  });
  let done = false;
  const finish = (commit) => {
    if (done) return;
    done = true;
    const value = input.value;
    input.replaceWith(text);
    if (commit && normalizeTileTitle(value) !== normalizeTileTitle(shown)) surface.setTileTitle(id, value);
    setFrameTitle(frame, surface.panes.get(id)?.displayTitle ?? shown);
    // A board saved elsewhere while the field was open is taken in now.
    surface.notifyIdle?.();
  };
  input.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (isComposingKey(event)) return;
    if (keyName(event) === 'Enter') {
      event.preventDefault();
      finish(true);
    } else if (keyName(event) === 'Escape') {
      event.preventDefault();
      finish(false);
    }
  });
  input.addEventListener('blur', () => finish(true));
  for (const type of ['keyup', 'keypress', 'mousedown', 'mouseup', 'click', 'dblclick', 'pointerdown']) {
    input.addEventListener(type, stop);
  }
  text.replaceWith(input);
  input.focus();
  input.select();
  return true;
}
