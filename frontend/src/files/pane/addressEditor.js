// The address line in text mode: a click beside the crumbs, a double click on the current crumb, Ctrl+L or
// the edit button turns it into a field holding the path; Enter hands the text to the host, which answers
// with a folder to show or runs it as a program; Escape or leaving the field turns it back into crumbs.
//
// A submitted address keeps the field, read-only, until its answer; an answer that comes after the user
// moved on (another tab, another folder, a new edit) is dropped.
import { showToast } from '../../kit/dialogs.js';
import { isComposingKey, keyBelongsToOverlay } from '../../kit/keyGuards.js';
import { DisposableStore, addDisposableListener } from '../../kit/lifecycle.js';
import { stripLongPathPrefix } from '../model/pathUtils.js';
import { keyName } from '../../kit/keyNames.js';

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

/**
 * @typedef {object} AddressState
 * @property {boolean} editing  the line is a field
 * @property {boolean} pending  a submitted text waits for the host's answer
 * @property {number} generation  moves with every edit begun or ended
 */

/** @returns {AddressState} */
export function idleAddress() {
  return { editing: false, pending: false, generation: 0 };
}

export function editBegun(state) {
  return { ...state, editing: true, generation: state.generation + 1 };
}

export function editEnded(state) {
  return { ...state, editing: false, generation: state.generation + 1 };
}

export class AddressEditor {
  /** @param {import('./TilePane.js').TilePane} pane */
  constructor(pane) {
    this.pane = pane;
    /** @type {AddressState} */
    this.state = idleAddress();
    this.disposables = new DisposableStore();
    this.wire(pane.pathInput);
  }

  wire(input) {
    this.disposables.add(
      addDisposableListener(input, 'keydown', (event) => {
        event.stopPropagation();
        if (keyBelongsToOverlay(event)) return;
        if (keyName(event) === 'Enter') {
          event.preventDefault();
          if (isComposingKey(event) || event.repeat) return;
          this.commit();
        } else if (keyName(event) === 'Escape' && !this.state.pending) {
          event.preventDefault();
          this.cancel();
          this.pane.viewport.focus({ preventScroll: true });
        }
      }),
    );
    this.disposables.add(
      addDisposableListener(input, 'blur', () => {
        // A submitted address keeps the line in text mode until its answer.
        if (!this.state.pending) this.cancel();
      }),
    );
  }

  begin() {
    const pane = this.pane;
    if (this.state.pending || pane.isVirtual) return;
    pane.activate();
    this.state = editBegun(this.state);
    const { generation } = this.state;
    const input = pane.pathInput;
    input.value = stripLongPathPrefix(pane.path);
    pane.root.classList.add('path-editing');
    // The field takes the focus at once: a key typed right after Ctrl+L comes before any timer when the page
    // is busy (a pane that just became active reloads), and must land in the field. Whatever takes the focus
    // back before the next turn (the press that began the edit) is overruled then, without selecting again
    // what has been typed since.
    input.focus();
    input.select();
    setTimeout(() => {
      if (!this.state.editing || generation !== this.state.generation) return;
      if (input.ownerDocument.activeElement === input) return;
      input.focus();
      input.select();
    }, 0);
  }

  cancel() {
    if (!this.state.editing) return;
    this.state = editEnded(this.state);
    this.pane.root.classList.remove('path-editing');
  }

  async commit() {
    const pane = this.pane;
    if (!this.state.editing || this.state.pending) return;
    const input = pane.pathInput;
    const text = input.value.trim();
    if (!text) {
      this.cancel();
      return;
    }
    const nav = () => pane.navigation.state.navGeneration;
    const ticket = { edit: this.state.generation, tab: pane.tabs[pane.tabIndex], path: pane.path, nav: nav() };
    const current = () =>
      this.state.editing &&
      !pane.destroyed &&
      ticket.edit === this.state.generation &&
      pane.tabs[pane.tabIndex] === ticket.tab &&
      pane.path === ticket.path &&
      ticket.nav === nav();
    this.state = { ...this.state, pending: true };
    input.readOnly = true;
    input.setAttribute('aria-busy', 'true');
    try {
      const answer = await pane.api.submitAddress(text, ticket.path);
      this.endPending();
      if (!current()) return;
      this.cancel();
      if (answer?.action === 'navigate') {
        const index = pane.tabIndex;
        const ok = await pane.navigate(answer.path);
        if (ok && pane.tabIndex === index && pane.path === stripLongPathPrefix(answer.path)) {
          pane.viewport.focus({ preventScroll: true });
        }
      }
    } catch (error) {
      this.endPending();
      if (!current()) return;
      showToast(errorText(error), 'error');
      input.focus();
      input.select();
    }
  }

  endPending() {
    this.state = { ...this.state, pending: false };
    const input = this.pane.pathInput;
    input.readOnly = false;
    input.removeAttribute('aria-busy');
  }

  dispose() {
    this.disposables.dispose();
  }
}
