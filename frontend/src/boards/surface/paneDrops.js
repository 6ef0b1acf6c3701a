// The drops and drags of one tile pane on top of the page's drag-and-drop framework: the zones it registers
// (its list, the folder rows in it, its tab strip and its crumbs), what a drop on each does (a copy or move
// through the transfer queue, folders opened as tabs, fence membership through the pane's host), and the
// drags that start in it (entries to other panes, tiles and programs, tabs within and between tiles).
//
// The owner of the panes passes `createPaneDrops(options)` as the pane's `createDrops`.
import { ipc } from '../../host/ipcClient.js';
import { showToast } from '../../kit/dialogs.js';
import { el } from '../../kit/domKit.js';
import { DisposableStore, toDisposable } from '../../kit/lifecycle.js';
import { waitForTransfer } from '../../files/actions/transferTracker.js';
import {
  NOT_FOLDERS_TEXT,
  acceptDest,
  dragSelection,
  dropOperation,
  dropSources,
  folderChoice,
  mayBeFolder,
  openedAsTabsText,
} from '../../files/model/dropRules.js';
import { TilePane } from '../../files/pane/TilePane.js';
import {
  EXTERNAL_MARKER,
  FENCE_MARKER,
  newTabDest,
  parseNewTabDest,
  registerDropZone,
  startInternalDrag,
  startTabDrag,
  tabSlotAt,
} from '../../shell/dragDrop.js';
import { caretLeft } from '../../shell/model/dragGeometry.js';
import { fenceInsertIndex } from '../../shell/model/fenceDropGeometry.js';
import { reorderSlot } from '../model/fenceMembership.js';

export { FENCE_MARKER as FENCE_DEST_MARKER };

export const DROP_RELOAD_MS = 600;
export const ZONE_PRIORITY = Object.freeze({ list: 0, folderRow: 1, tabStrip: 2, crumbs: 2 });

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));
const realPaths = (paths) =>
  (Array.isArray(paths) ? paths : []).filter((path) => typeof path === 'string' && path !== '' && path !== EXTERNAL_MARKER);

export class PaneDrops {
  /**
   * @param {import('../../files/pane/TilePane.js').TilePane} pane
   * @param {{api?: object, dirHint?: Map<string, boolean>, subscribeTransfers?: Function}} [options]
   */
  constructor(pane, options = {}) {
    this.pane = pane;
    this.api = options.api ?? pane.api ?? ipc;
    this.dirHint = options.dirHint ?? TilePane.dirHint;
    this.subscribeTransfers = options.subscribeTransfers;
    this.disposables = new DisposableStore();
    this.caret = null;
    this.listed = { entries: null, byPath: new Map() };
    this.disposables.add(toDisposable(() => this.setTabDropCaret(null)));
    this.registerZones();
  }

  get host() {
    return this.pane.host ?? {};
  }

  // ---- zones ----

  registerZones() {
    const pane = this.pane;
    const add = (zone) => this.disposables.add(registerDropZone(zone));
    add({
      el: pane.viewport,
      priority: ZONE_PRIORITY.list,
      accept: (payload, event) => {
        if (!this.underList(event)) return null;
        if (pane.isFence) return payload?.paths?.length ? FENCE_MARKER : null;
        return this.acceptDest(payload, pane.path);
      },
      drop: (payload, destination, copy, event) => {
        if (pane.isFence) this.fenceDrop(payload, copy, event);
        else this.receiveDrop(payload, destination, copy);
      },
      highlight: (on) => pane.root.classList.toggle('drop-target', Boolean(on)),
    });
    add({
      el: pane.viewport,
      priority: ZONE_PRIORITY.folderRow,
      accept: (payload, event) => {
        const row = pane.isFence || !this.underList(event) ? null : this.folderRowAt(event);
        const destination = row ? this.acceptDest(payload, row.path) : null;
        this.markRow(destination ? row.node : null);
        return destination;
      },
      drop: (payload, destination, copy) => this.receiveDrop(payload, destination, copy),
      highlight: (on, payload, event) => {
        if (!on) {
          this.clearRowDropHighlight();
          return;
        }
        const row = this.folderRowAt(event);
        this.markRow(row && this.acceptDest(payload, row.path) ? row.node : null);
      },
    });
    add({
      el: pane.tabStrip,
      priority: ZONE_PRIORITY.tabStrip,
      accept: (payload, event) => {
        if (pane.isVirtual || !this.under(pane.tabStrip, event)) return null;
        const listed = this.listedByPath();
        const paths = Array.isArray(payload?.paths) ? payload.paths : [];
        if (!paths.some((path) => mayBeFolder(path, listed, this.dirHint))) return null;
        return newTabDest(this.tabDropSlotAt(event.clientX));
      },
      drop: (payload, destination) => this.openFoldersAsTabs(payload, parseNewTabDest(destination)),
      highlight: (on, _payload, event) => {
        pane.tabStrip.classList.toggle('drop-target', Boolean(on));
        this.setTabDropCaret(on && event ? this.tabDropSlotAt(event.clientX) : null);
      },
    });
    add({
      el: pane.crumbBar,
      priority: ZONE_PRIORITY.crumbs,
      accept: (payload, event) => {
        const crumb = this.under(pane.crumbBar, event) ? this.crumbAt(event) : null;
        const destination = crumb ? this.acceptDest(payload, crumb.dataset.path) : null;
        this.markCrumb(destination ? crumb : null);
        return destination;
      },
      drop: (payload, destination, copy) => this.receiveDrop(payload, destination, copy),
      highlight: (on, payload, event) => {
        const crumb = on ? this.crumbAt(event) : null;
        this.markCrumb(crumb && this.acceptDest(payload, crumb.dataset.path) ? crumb : null);
      },
    });
  }

  acceptDest(payload, destination) {
    return acceptDest(payload, destination, { virtual: this.pane.isVirtual });
  }

  elementAt(event) {
    if (!event) return null;
    const doc = this.pane.root.ownerDocument;
    return doc.elementFromPoint?.(event.clientX, event.clientY) ?? event.target ?? null;
  }

  // Frames float over each other: a zone takes only what falls on its own element, never on a tile drawn
  // above it.
  under(element, event) {
    const hit = this.elementAt(event);
    return !hit || element.contains(hit);
  }

  // On the desktop the tab and address rows float over the top of the list while the tile is pointed at, also
  // while something is dragged over it: a drop there that no crumb or tab slot takes goes into the list under
  // them, as though they were not there (never to whatever lies under the tile).
  listElementAt(event) {
    if (!event) return null;
    const doc = this.pane.root.ownerDocument;
    const chrome = [this.pane.tabStrip, this.pane.root.querySelector(':scope > .pane-address')].filter(Boolean);
    const stack = doc.elementsFromPoint?.(event.clientX, event.clientY);
    if (!stack) return this.elementAt(event);
    return stack.find((element) => !chrome.some((row) => row.contains(element))) ?? null;
  }

  underList(event) {
    const hit = this.listElementAt(event);
    return !event || !hit || this.pane.viewport.contains(hit);
  }

  /** The folder row under the pointer: {node, path}, or null. */
  folderRowAt(event) {
    const node = this.listElementAt(event)?.closest?.('div.vrow');
    if (!node || !this.pane.viewport.contains(node)) return null;
    const entry = this.pane.drawnByPath.get(node.dataset.path)?.entry;
    return entry?.is_dir ? { node, path: entry.path } : null;
  }

  markRow(node) {
    for (const row of this.pane.inner.querySelectorAll('.vrow.drop-into')) if (row !== node) row.classList.remove('drop-into');
    node?.classList.add('drop-into');
  }

  clearRowDropHighlight() {
    this.markRow(null);
  }

  crumbAt(event) {
    const crumb = this.elementAt(event)?.closest?.('.crumb');
    return crumb && this.pane.crumbBar.contains(crumb) && typeof crumb.dataset.path === 'string' ? crumb : null;
  }

  markCrumb(node) {
    for (const crumb of this.pane.crumbBar.querySelectorAll('.crumb.drop-into')) if (crumb !== node) crumb.classList.remove('drop-into');
    node?.classList.add('drop-into');
  }

  // The listing keyed by path, rebuilt only when the pane lists anew: the tab strip asks on every move.
  listedByPath() {
    const entries = this.pane.rawEntries;
    if (this.listed.entries !== entries) {
      this.listed = { entries, byPath: new Map((entries ?? []).map((entry) => [entry.path, entry])) };
    }
    return this.listed.byPath;
  }

  // ---- drops on the list, the folder rows and the crumbs ----

  async receiveDrop(payload, destination, copy) {
    const pane = this.pane;
    const kept = realPaths(payload?.paths);
    const op = dropOperation(payload, copy, kept, (paths) => this.host.shouldMoveExternal?.(paths));
    const sources = dropSources(payload, destination, op);
    if (!sources.length) return;
    try {
      const id = await this.api.transferEnqueue(sources, destination, op, 'rename');
      this.track(id, (results) => this.host.onTransferDone?.(payload, destination, op, results));
      showToast(op === 'copy' ? '已加入复制队列' : '已加入移动队列');
      if (!pane.destroyed) pane.scheduleReload(DROP_RELOAD_MS);
    } catch (error) {
      showToast(errorText(error), 'error');
    }
  }

  // The pane's file actions follow the job (and give it its undo entry); without them, the queue is asked.
  track(jobId, done) {
    const actions = this.pane.actions;
    const followed =
      typeof actions?.trackTransfer === 'function'
        ? actions.trackTransfer(jobId, done)
        : waitForTransfer(this.api, jobId, this.subscribeTransfers ? { subscribe: this.subscribeTransfers } : {}).then((job) => {
            if (job?.status === 'done' && Array.isArray(job.results) && job.results.length) done(job.results);
          });
    Promise.resolve(followed).catch((error) => console.error('failed to follow a dropped transfer', error));
  }

  // ---- drops on a fence ----

  fenceDrop(payload, copy, event) {
    const pane = this.pane;
    const paths = realPaths(payload?.paths);
    if (!paths.length) return;
    if (payload?.sourceFenceId === pane.id) {
      const index = event ? this.fenceInsertIndexAt(event.clientX, event.clientY, paths) : null;
      if (index !== null) {
        this.host.onFenceReorder?.(pane.id, paths, index);
        return;
      }
    }
    if (typeof this.host.onFenceDrop === 'function') this.host.onFenceDrop(pane.id, paths, Boolean(copy), payload);
    else this.host.onFenceAdd?.(paths);
  }

  /**
   * Where dragged items of this fence go in among its other items, from the pointer over the icon cells;
   * null when the pane draws no icon grid.
   */
  fenceInsertIndexAt(x, y, draggedPaths = []) {
    const pane = this.pane;
    const view = pane.currentView;
    const cache = pane.layoutCache;
    if (view === 'details' || !cache || cache.view !== view || !cache.layout) return null;
    const cells = cache.layout.cells;
    const corner = pane.inner.getBoundingClientRect();
    const vertical = view === 'list';
    const index = fenceInsertIndex(cells, x - corner.left, y - corner.top, vertical);
    return reorderSlot(
      cells.map((cell) => cell.entry.path),
      index,
      draggedPaths,
      pane.fenceItems ?? [],
    );
  }

  // ---- drops on the tab strip ----

  tabDropSlotAt(x) {
    return tabSlotAt(this.pane.tabStrip.querySelectorAll('.tab'), x);
  }

  setTabDropCaret(slot) {
    if (slot === null || slot === undefined) {
      this.caret?.remove();
      this.caret = null;
      return;
    }
    const strip = this.pane.tabStrip;
    this.caret ??= el('div.tab-caret');
    if (this.caret.parentNode !== strip) strip.append(this.caret);
    const chips = [...strip.querySelectorAll('.tab')].map((chip) => chip.getBoundingClientRect());
    const left = caretLeft(chips, slot, strip.getBoundingClientRect().left, strip.scrollLeft);
    if (left !== null) this.caret.style.left = `${left}px`;
  }

  async openFoldersAsTabs(payload, slot) {
    this.setTabDropCaret(null);
    const pane = this.pane;
    const listed = this.listedByPath();
    const candidates = realPaths(payload?.paths).filter((path) => mayBeFolder(path, listed, this.dirHint));
    if (!candidates.length) return;
    const taken = [];
    for (const path of candidates) {
      const choice = folderChoice(path, listed, this.dirHint);
      if (choice === 'take') taken.push(path);
      else if (choice === 'ask') {
        try {
          const meta = await this.api.readFileMeta(path);
          if (meta?.is_dir) taken.push(path);
        } catch {
          // What cannot be read is not opened.
        }
      }
    }
    if (pane.destroyed) return;
    if (!taken.length) {
      showToast(NOT_FOLDERS_TEXT, 'error');
      return;
    }
    let position = Number.isInteger(slot) ? slot : pane.tabCount;
    for (const path of taken) {
      pane.newTab(path, Math.min(position, pane.tabCount));
      position += 1;
    }
    pane.activate();
    showToast(openedAsTabsText(taken.length));
  }

  // ---- drags from the pane ----

  /** The pressed entry has been through the selection step: the drag takes the selection or the entry. */
  onEntryPointerDown(event, entry) {
    if (event.button !== 0 || !entry) return;
    const pane = this.pane;
    const { entries, paths, label } = dragSelection(pane.selectedEntries, entry);
    for (const dragged of entries) this.dirHint.set(dragged.path, Boolean(dragged.is_dir));
    // This PC's roots and the items of the virtual views can only be copied.
    const changesFiles = pane.actions?.changesFiles;
    const forceCopy = typeof changesFiles === 'boolean' ? !changesFiles : pane.isVirtual || !pane.path;
    const payload = { paths, sourceDir: pane.path, sourceTile: pane.id, sourceKind: pane.kind, forceCopy };
    if (pane.isFence) payload.sourceFenceId = pane.id;
    startInternalDrag(event, {
      payload,
      label,
      toNative: (dragged) => this.handOff(dragged, forceCopy),
      onNativeMoved: () => {
        if (!pane.destroyed) pane.reload();
      },
    });
  }

  // A fence holds paths, not files: leaving the window takes the items out of the fence and moves nothing.
  handOff(paths, forceCopy) {
    if (this.pane.isFence) {
      this.host.onFenceRemove?.(paths);
      return Promise.resolve({ started: false, effect: 'none' });
    }
    return this.api.dragOut(paths, forceCopy);
  }

  onTabPointerDown(event, tabIndex) {
    const pane = this.pane;
    if (event.button !== 0 || pane.isVirtual) return;
    startTabDrag(event, {
      from: tabIndex,
      strip: pane.tabStrip,
      chipSelector: '.tab',
      onReorder: (from, to) => pane.reorderTab(from, to),
      crossTile: pane.host?.provideCrossTile?.(tabIndex),
    });
  }

  dispose() {
    this.disposables.dispose();
    this.clearRowDropHighlight();
    this.markCrumb(null);
    this.pane.root.classList.remove('drop-target');
    this.pane.tabStrip.classList.remove('drop-target');
  }
}

/** The owner's `createDrops` hook: one PaneDrops per pane, all sharing `options`. */
export function createPaneDrops(options = {}) {
  return (pane) => new PaneDrops(pane, options);
}
