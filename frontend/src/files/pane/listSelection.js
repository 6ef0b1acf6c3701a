// The selection of a pane and the mouse on its list: presses, clicks (with Ctrl and Shift), double clicks
// and context menus on the entries, the group headers and the background. The selection is a plain value
// {selection, anchor} changed by the functions of files/model/paneSelection.js.
import { DisposableStore, addDisposableListener } from '../../kit/lifecycle.js';
import {
  arrowSelection,
  clickSelection,
  emptySelection,
  mouseDownSelection,
  selectAll,
  selectedOf,
} from '../model/paneSelection.js';

const hasMods = (event) => Boolean(event.ctrlKey || event.shiftKey || event.altKey || event.metaKey);
const ctrlOf = (event) => Boolean(event.ctrlKey || event.metaKey);

export class ListSelection {
  /** @param {import('./TilePane.js').TilePane} pane */
  constructor(pane) {
    this.pane = pane;
    /** @type {{selection: Set<string>, anchor: string|null}} */
    this.state = emptySelection();
    // The entry under the last press, and whether it was the only selected one before that press.
    this.pressedOnly = null;
    this.disposables = new DisposableStore();
    this.wire(pane.viewport);
  }

  set({ selection, anchor }) {
    this.state = { selection, anchor: anchor ?? null };
  }

  clear() {
    this.set(emptySelection());
  }

  /** The drawn entries that are selected, in drawing order. */
  get entries() {
    return selectedOf(this.pane.listView().entries, this.state.selection);
  }

  wire(vp) {
    const pane = this.pane;
    const entryOf = (event) => {
      const row = event.target.closest?.('.vrow');
      return row ? pane.drawnByPath.get(row.dataset.path)?.entry ?? null : null;
    };
    // A row built anew between the press and the release (its entry changed shape) takes the click away, and
    // the browser then sends it to the list itself: the entry pressed is the one clicked, still drawn even
    // when a reload moved it from under the pointer; else the row under the pointer is.
    const entryAt = (event) => {
      const direct = entryOf(event);
      if (direct || event.target.closest?.('.rename-input')) return direct;
      const pressed = this.pressedOnly && pane.drawnByPath.get(this.pressedOnly.path)?.entry;
      if (pressed) return pressed;
      const under = pane.root.ownerDocument.elementFromPoint?.(event.clientX, event.clientY);
      if (!under || !pane.viewport.contains(under)) return null;
      return entryOf({ target: under });
    };
    const onHeader = (event) => Boolean(event.target.closest?.('.group-row'));
    this.disposables.add(
      addDisposableListener(vp, 'mousedown', (event) => {
        this.pressedOnly = null;
        const entry = entryOf(event);
        if (entry) {
          this.onRowMouseDown(event, entry);
        } else if (onHeader(event) && event.button === 0) {
          pane.activate();
          this.clear();
          pane.redraw();
          pane.host.onSelectionChange?.();
        } else {
          pane.activate();
        }
      }),
    );
    this.disposables.add(
      addDisposableListener(vp, 'click', (event) => {
        const entry = entryAt(event);
        if (entry) this.onRowClick(event, entry);
      }),
    );
    this.disposables.add(
      addDisposableListener(vp, 'dblclick', (event) => {
        const entry = entryAt(event);
        if (!entry) return;
        event.preventDefault();
        event.stopPropagation();
        pane.rename.cancelTimer();
        // Its release may have dropped the entries on a folder row, and then the pointer is over that folder.
        if (pane.presses.isDoubleClick()) pane.activateEntry(entry);
      }),
    );
    this.disposables.add(
      addDisposableListener(vp, 'contextmenu', (event) => {
        const entry = entryOf(event);
        if (entry) this.onRowContext(event, entry);
        else this.onListBackgroundContext(event);
      }),
    );
  }

  onRowMouseDown(event, entry) {
    const pane = this.pane;
    if (event.button !== 0 || pane.renaming === entry.path) return;
    pane.activate();
    // Whether the entry was the only selected one before this press: the press itself selects it, and the
    // click that follows must not take that for a second click on a selected entry.
    const { selection } = this.state;
    this.pressedOnly = { path: entry.path, only: selection.size === 1 && selection.has(entry.path) };
    const next = mouseDownSelection(this.state, entry.path, { ctrl: ctrlOf(event), shift: event.shiftKey });
    if (next) {
      this.set(next);
      this.marksChanged();
      pane.host.onSelectionChange?.();
    }
    pane.drops.onEntryPointerDown?.(event, entry);
  }

  onRowClick(event, entry) {
    const pane = this.pane;
    if (pane.renaming === entry.path) return;
    pane.activate();
    if (hasMods(event)) pane.rename.cancelTimer();
    const ctrl = ctrlOf(event);
    const plain = !ctrl && !(event.shiftKey && this.state.anchor !== null);
    const pressed = this.pressedOnly;
    this.pressedOnly = null;
    // Only a range needs the drawn paths.
    const range = !ctrl && event.shiftKey && this.state.anchor !== null;
    const drawn = range ? pane.list.drawnPaths() : [];
    const next = clickSelection(this.state, entry.path, { ctrl, shift: event.shiftKey }, drawn);
    const wasOnly = pressed && pressed.path === entry.path ? pressed.only : next.wasOnly;
    this.set(next);
    // The release of a drag is no click on the label, wherever the browser sends it.
    const dragged = pane.presses.dragged;
    if (plain) {
      if (wasOnly && !dragged && !hasMods(event) && this.clickIsOnLabel(event)) pane.rename.schedule(entry);
      else pane.rename.cancelTimer();
    }
    this.marksChanged();
    pane.host.onSelectionChange?.();
  }

  // Only the marks change: the rows stay the same elements, so a press and its release meet one row.
  marksChanged() {
    const { selection } = this.state;
    for (const [path, { node }] of this.pane.drawnByPath) node.classList.toggle('selected', selection.has(path));
    this.pane.renderChrome();
  }

  clickIsOnLabel(event) {
    if (this.pane.currentView !== 'details') return true;
    return Boolean(event.target.closest?.('.cell-name'));
  }

  onRowContext(event, entry) {
    const pane = this.pane;
    event.preventDefault();
    event.stopPropagation();
    pane.activate();
    pane.rename.cancelTimer();
    if (!this.state.selection.has(entry.path)) {
      this.set({ selection: new Set([entry.path]), anchor: entry.path });
      pane.redraw();
    }
    pane.callAction('onRowContext', event, entry);
  }

  onListBackgroundContext(event) {
    const pane = this.pane;
    event.preventDefault();
    pane.activate();
    if (pane.isVirtual) return;
    pane.callAction('onListBackgroundContext', event);
  }

  selectAll() {
    this.set(selectAll(this.state, this.pane.list.drawnPaths()));
    this.pane.redraw();
  }

  /** Up (-1) or Down (+1) from the first selected entry; the entry reached is scrolled into view. */
  move(step) {
    const pane = this.pane;
    const next = arrowSelection(this.state, pane.list.drawnPaths(), step);
    if (!next) return;
    this.set(next);
    pane.redraw();
    pane.scrollEntryIntoView(next.path);
  }

  dispose() {
    this.disposables.dispose();
  }
}
