// The rename field of a pane: a slow second click on the only selected entry's label, F2 or a menu opens it
// in the entry's row; Enter or leaving it hands a new name to the file actions, Escape drops it.
//
// The field is one element that every redraw puts back into its row: its text, caret and focus survive the
// redraw, and it comes back focused when its row scrolls out of view and in again.
//
// The slow second click only promises a rename: whatever the user does before it is due (a key, a press or
// the focus anywhere but that name, a press on the name that becomes a drag, a scroll of the list, another
// window) shows the user is busy elsewhere, and the keys typed next must not land in a field that opens under
// them. Nor does the field open under a held button: that press is not a click yet, and its own click decides.
import { el } from '../../kit/domKit.js';
import { isComposingKey, isTextFieldTarget, keyBelongsToOverlay } from '../../kit/keyGuards.js';
import { DisposableStore, MutableDisposable, addDisposableListener } from '../../kit/lifecycle.js';
import { baseName } from '../model/pathUtils.js';
import { renameSelectionRange } from '../model/paneSelection.js';
import { keyName } from '../../kit/keyNames.js';

/**
 * @typedef {object} RenameState
 * @property {string|null} path  the entry being renamed
 * @property {string} value  the field's text
 * @property {boolean} focusLost  the field had the focus when its row went out of view
 * @property {[number, number, string]|null} selection  the field's selection before a redraw
 */

/** @returns {RenameState} */
export function idleRename() {
  return { path: null, value: '', focusLost: false, selection: null };
}

export function renameStarted(path, value) {
  return { path, value, focusLost: false, selection: null };
}

export function renameEnded(state) {
  return { ...state, path: null, focusLost: false };
}

export class RenameField {
  /** @param {import('./TilePane.js').TilePane} pane */
  constructor(pane) {
    this.pane = pane;
    this.state = idleRename();
    this.input = null;
    this.timer = null;
    this.token = 0;
    // Above zero while a redraw runs: a blur then is the field taken out of the page, not the user leaving.
    this.drawing = 0;
    this.disposables = new DisposableStore();
    // The listeners that cancel a pending slow-click rename, there only while one is pending.
    this.interruptions = this.disposables.add(new MutableDisposable());
  }

  get path() {
    return this.state.path;
  }

  /** A plain click on the label of the entry that was already the only selected one. */
  schedule(entry) {
    const pane = this.pane;
    this.cancelTimer();
    const token = this.token;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.interruptions.clear();
      if (token !== this.token || pane.destroyed || pane.presses.held) return;
      const only = pane.selection.size === 1 && pane.selection.has(entry.path);
      if (only && this.state.path !== entry.path && !this.otherFieldFocused(null)) pane.startRename();
    }, pane.constructor.doubleClickMs);
    this.interruptions.value = this.cancelOnInterruption(entry);
  }

  /** The one way a pending slow-click rename ends without opening the field. */
  cancelTimer() {
    this.token += 1;
    clearTimeout(this.timer);
    this.timer = null;
    this.interruptions.clear();
  }

  cancelOnInterruption(entry) {
    const pane = this.pane;
    const win = pane.root.ownerDocument.defaultView;
    const cancel = () => this.cancelTimer();
    // A press on the same name may be another slow second click: its click decides, unless it becomes a drag
    // first (the pane's press tracker ends the rename then).
    const onTheName = (target) => {
      const row = target?.closest?.('.vrow');
      return Boolean(row && row.dataset.path === entry.path && pane.listSelection.clickIsOnLabel({ target }));
    };
    const pressed = (event) => onTheName(event.target) || cancel();
    const store = new DisposableStore();
    // Capture on the window: fields and menus that keep their events to themselves still tell.
    store.add(addDisposableListener(win, 'keydown', cancel, true));
    store.add(addDisposableListener(win, 'pointerdown', pressed, true));
    store.add(addDisposableListener(win, 'mousedown', pressed, true));
    const focused = (event) => event.target === pane.viewport || onTheName(event.target) || cancel();
    store.add(addDisposableListener(win, 'focusin', focused, true));
    store.add(addDisposableListener(win, 'blur', (event) => event.target === win && cancel()));
    store.add(addDisposableListener(pane.viewport, 'scroll', cancel, { passive: true }));
    return store;
  }

  /** A text field other than `input` holds the focus: one the user went to, never to be taken from them. */
  otherFieldFocused(input) {
    const active = this.pane.root.ownerDocument.activeElement;
    return active !== input && isTextFieldTarget(active);
  }

  start() {
    const pane = this.pane;
    if (pane.isVirtual || pane.rootsMode) return;
    const selected = pane.selectedEntries;
    if (selected.length !== 1) return;
    const entry = selected[0];
    this.cancelTimer();
    this.state = renameStarted(entry.path, baseName(entry.path) || entry.name);
    this.input = this.buildInput(this.state.value);
    pane.scrollEntryIntoView(entry.path);
    pane.renderRows();
    // The field takes the focus at once, so that a key typed right after F2 lands in it. Whatever takes the
    // focus back before the next turn (a menu that closes, the press that began the rename) is overruled
    // then, without selecting again what has been typed since; a text field the user went to never is.
    const input = this.input;
    const first = input.value;
    const take = () => {
      if (this.otherFieldFocused(input)) return;
      input.focus({ preventScroll: true });
      if (input.value !== first) return;
      const [start, end] = renameSelectionRange(input.value);
      input.setSelectionRange(start, end);
    };
    if (input.isConnected) take();
    setTimeout(() => {
      if (this.input !== input || !input.isConnected) return;
      if (input.ownerDocument.activeElement === input) return;
      take();
    }, 0);
  }

  buildInput(value) {
    const pane = this.pane;
    const stop = (event) => event.stopPropagation();
    const input = el('input.rename-input', {
      type: 'text',
      value,
      spellcheck: 'false',
      autocomplete: 'off',
      'aria-label': '新名称',
      oninput: () => {
        this.state = { ...this.state, value: input.value };
      },
      onmousedown: stop,
      onclick: stop,
      ondblclick: stop,
      oncontextmenu: stop,
      onkeydown: (event) => {
        event.stopPropagation();
        if (keyBelongsToOverlay(event) || isComposingKey(event)) return;
        if (keyName(event) === 'Enter') {
          event.preventDefault();
          this.commit();
          pane.viewport.focus({ preventScroll: true });
        } else if (keyName(event) === 'Escape') {
          event.preventDefault();
          this.cancel();
          pane.viewport.focus({ preventScroll: true });
        }
      },
      onblur: () => {
        // Taking the field out of the page for a redraw is not the user leaving it.
        if (this.drawing > 0 || !input.isConnected || pane.root.ownerDocument.activeElement === input) return;
        if (this.input === input) this.commit();
      },
    });
    return input;
  }

  cancel() {
    if (this.state.path === null) return;
    this.end();
    this.pane.renderRows();
  }

  end() {
    this.state = renameEnded(this.state);
    this.input = null;
  }

  /** Ends the field; a new, non-empty name goes to the file actions. */
  commit() {
    if (this.state.path === null) return;
    const { path, value: typed } = this.state;
    const text = typed.trim();
    this.end();
    this.pane.renderRows();
    // An untouched field renames nothing, even when trimming would change the name ("notes.txt ").
    if (!text || typed === baseName(path) || text === baseName(path)) return;
    this.pane.callAction('commitRename', path, text);
  }

  /** A new listing: a field whose entry is gone ends without a rename. */
  forgetIfGone(entries) {
    if (this.state.path !== null && !entries.some((entry) => entry.path === this.state.path)) this.end();
  }

  /**
   * Runs a redraw. Building the new rows takes the field out of the old one, which blurs it: from here to the
   * end of the redraw that blur is not the user leaving the field, and the focus and selection it had are
   * given back afterwards.
   */
  duringRedraw(draw) {
    const focus = this.holdFocus();
    this.drawing += 1;
    try {
      draw();
    } finally {
      this.drawing -= 1;
    }
    this.restoreFocus(focus);
  }

  holdFocus() {
    const input = this.input;
    if (!input) return false;
    const hadFocus = this.pane.root.ownerDocument.activeElement === input;
    if (hadFocus) this.state = { ...this.state, selection: [input.selectionStart, input.selectionEnd, input.selectionDirection] };
    return hadFocus;
  }

  restoreFocus(hadFocus) {
    const input = this.input;
    if (!input || !(hadFocus || this.state.focusLost)) return;
    if (!input.isConnected) {
      // Scrolled out of view: the field comes back, focused, when its row is drawn again.
      this.state = { ...this.state, focusLost: true };
      return;
    }
    this.state = { ...this.state, focusLost: false };
    if (this.otherFieldFocused(input)) return;
    input.focus({ preventScroll: true });
    const [start, end, direction] = this.state.selection ?? [input.value.length, input.value.length, 'none'];
    try {
      input.setSelectionRange(start, end, direction);
    } catch {
      // A field that cannot hold a selection keeps its caret where it is.
    }
  }

  dispose() {
    this.cancelTimer();
    this.disposables.dispose();
  }
}
