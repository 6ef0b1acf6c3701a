// The presses of the mouse on a pane, as its gestures need to know them: whether the button of the last press
// is still down, whether that press moved as far as a drag starts, and whether a double click that the web
// view reports was two presses that stayed clicks.
//
// The web views count a double click from the presses alone: a browser when the second press comes within its
// own few pixels of the first, whatever the pointer does before the release; WebKitGTK even after a system
// drag. A press that became a drag is a drag and nothing else, so every double-click action of the pane asks
// here first.
import { DisposableStore, MutableDisposable, addDisposableListener } from '../../kit/lifecycle.js';
import { passedThreshold } from '../../shell/model/dropZones.js';

/**
 * @typedef {object} Press
 * @property {number} x
 * @property {number} y
 * @property {number} button
 * @property {string} type  the event that announced it
 * @property {boolean} held  its button is still down
 * @property {boolean} dragged  it moved past the drag threshold, or a drag of the web view began from it
 */

export class PressTracker {
  /**
   * @param {HTMLElement} root  the presses on it and inside it count
   * @param {{onDrag?: () => void}} [options]  onDrag: the last press has just become a drag
   */
  constructor(root, { onDrag } = {}) {
    this.root = root;
    this.onDrag = onDrag ?? (() => {});
    /** @type {Press|null} */
    this.last = null;
    /** @type {Press|null} */
    this.previous = null;
    this.disposables = new DisposableStore();
    // The window's events that end the press or move it, there from the press until its release.
    this.watch = this.disposables.add(new MutableDisposable());
    // In the capture phase: a part of the pane that keeps its presses to itself still makes them presses.
    for (const type of ['pointerdown', 'mousedown']) {
      this.disposables.add(addDisposableListener(root, type, (event) => this.began(event), true));
    }
  }

  /** A mouse button pressed on the pane is still down, wherever the pointer went since. */
  get held() {
    return Boolean(this.last?.held);
  }

  /** The last press has become a drag. */
  get dragged() {
    return Boolean(this.last?.dragged);
  }

  /**
   * Whether the double click that the web view reports now, at the release of the last press, is one: both of
   * its presses were of the main button and stayed clicks.
   */
  isDoubleClick() {
    const pressTwo = this.last;
    const pressOne = this.previous;
    const click = (press) => press.button === 0 && !press.dragged;
    return Boolean(pressTwo && !pressTwo.held && click(pressTwo) && (!pressOne || click(pressOne)));
  }

  // The release is watched on the window, in the capture phase and from every event that can end a press:
  // the web views differ in which of them they send, and in what `buttons` tells during a move.
  began(event) {
    const last = this.last;
    // A pointerdown and the mousedown after it announce one press; a web view may send only one of them.
    const same =
      event.type === 'mousedown' && last?.held && last.type === 'pointerdown' && last.x === event.clientX && last.y === event.clientY;
    if (same) return;
    const win = this.root.ownerDocument.defaultView;
    /** @type {Press} */
    const press = { x: event.clientX, y: event.clientY, button: event.button, type: event.type, held: true, dragged: false };
    this.previous = last;
    this.last = press;
    const dragged = () => {
      if (press.dragged) return;
      press.dragged = true;
      this.onDrag();
    };
    const moved = (move) => {
      if (press.held && passedThreshold(move.clientX - press.x, move.clientY - press.y)) dragged();
    };
    const released = () => {
      press.held = false;
      if (this.last === press) this.watch.clear();
    };
    const store = new DisposableStore();
    for (const type of ['pointermove', 'mousemove']) store.add(addDisposableListener(win, type, moved, true));
    store.add(addDisposableListener(win, 'dragstart', dragged, true));
    for (const type of ['pointerup', 'mouseup', 'pointercancel', 'dragend']) {
      store.add(addDisposableListener(win, type, released, true));
    }
    store.add(addDisposableListener(win, 'blur', (blur) => blur.target === win && released()));
    this.watch.value = store;
  }

  dispose() {
    this.disposables.dispose();
  }
}
