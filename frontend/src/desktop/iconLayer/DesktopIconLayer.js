// The program's own desktop icons while the desktop layer is up: the items of the user's and the public
// desktop folder and the shell's own items, each on a cell of a lattice that follows the shell's grid, drawn
// with their images from the cache, and kept in the loose layout document in screen pixels, so that they
// come back to the same place on the next start and after a monitor change. Items a fence holds are not
// drawn here, and their cells are free. What the user does with the icons (selection, keys, dragging, the
// shell's icons kept in step, menus and file actions) plugs in through `createFeatures`. The images come
// through IconImages, what a refresh reads from the host through desktopListing.
import { iconKey } from '../../boards/model/iconKey.js';
import { ipc } from '../../host/ipcClient.js';
import { el } from '../../kit/domKit.js';
import { isolatedText } from '../../kit/bidiText.js';
import { DisposableStore, isDisposable } from '../../kit/lifecycle.js';
import {
  DEFAULT_CELL,
  GLYPH_SIZES,
  cellRect,
  drawnCorner,
  freeCells,
  frameOf,
  gridInset,
  isIconSize,
  latticeArea,
  latticeCells,
  latticeOrigin,
  latticeSize,
  nearestFreeCell,
  placeInLattice,
  resolveCell,
  screenToLayer,
  sizeForPixels,
} from '../model/lattice.js';
import {
  adoptLowerCasedKeys,
  byColumn,
  collectEntries,
  displayName,
  looseDocument,
  lowerCasedKeys,
  readLooseDocument,
  remapPositions,
  renderSignature,
  shellGrid,
  sortEntries,
} from '../model/iconOrder.js';
import { desktopFolders, readDesktop } from './desktopListing.js';
import { IconImages } from './iconImages.js';

export const STALE_AFTER_MS = 2500;
export const TILE_CLEARANCE = 4;
const MIN_PIXELS = 16;
const MAX_PIXELS = 256;
const SIZE_CLASSES = ['size-large', 'size-medium', 'size-small'];
const SAVE_FAILED = '无法保存桌面图标位置：';

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));
const iconStyle = ({ left, top }) => ({ left: `${left}px`, top: `${top}px` });

/**
 * What the desktop host page gives the layer.
 *
 * @typedef {object} DesktopIconHost
 * @property {() => object} bounds  the page's bounds record (origin, size, scale: the page's pixel ratio)
 * @property {() => Set<string>} memberKeys  position keys of every path a fence holds
 * @property {(path: string) => void} open
 * @property {(key: string) => void} openShellItem
 * @property {(page: string) => void} openWindowsSettings
 * @property {(fenceId: string, paths: string[]) => void} adopt  the paths join that fence
 * @property {() => void} changed  what takes the mouse may have changed
 * @property {(text: string, kind: string) => void} notice  a toast
 */

/**
 * What the user does with the icons, made by `options.createFeatures(layer)`. The features read and change
 * the layer's state fields (selection, anchor, focusKey, showFocusRing, marquee, drag, probingNative,
 * typeAhead, typeAheadAt, editing, positions, nativePositions, autoArrange, nativeAutoArrange,
 * pendingAutoArrange, …) and call back into its operations (visibleEntries, render, refresh, savePositions,
 * reflowAuto, applySort, setIconSizeSetting, gridInset, positionRect, tileRects, nearestFreeCell). Every
 * member may be missing; the layer then does without it.
 *
 * @typedef {object} DesktopIconFeatures
 * @property {() => void} [listen]  hooks the root's and the window's events, once the root exists
 * @property {(visibleKeys: string[]) => void} [pruneSelection]  before drawing: keys no longer drawn go
 * @property {() => void} [updateSelectionClasses]  after drawing, or when only the selection changed
 * @property {() => Promise<void>|void} [syncNativePositions]  after every save of the positions
 * @property {(flag: boolean) => void} [applyNativeAutoArrange]  the shell's auto-arrange flag, every refresh
 * @property {(flag: boolean) => Promise<void>|void} [setAutoArrange]  the program's auto-arrange setting
 * @property {(key: string) => HTMLElement|null} [iconElement]
 * @property {(key: string) => void} [selectOnly]
 * @property {() => void} [dispose]
 */

export class DesktopIconLayer {
  /**
   * @param {DesktopIconHost} host
   * @param {{api?: object, createFeatures?: (layer: DesktopIconLayer) => DesktopIconFeatures,
   *          now?: () => number}} [options]
   */
  constructor(host, options = {}) {
    this.api = options.api ?? ipc;
    this.now = options.now ?? (() => Date.now());
    this.disposables = new DisposableStore();

    this.root = el('div.desktop-loose-layer.size-large');
    this.host = host;
    this.entries = [];
    this.virtualKeys = new Set();
    this.positions = new Map();
    // Keys of the loose document that an earlier build may have folded, until their items claim them.
    this.lowerCasedKeys = new Set();
    this.loadedPositions = false;
    this.seeded = false;
    this.selection = new Set();
    this.anchor = null;
    this.focusKey = null;
    this.showFocusRing = false;
    this.renderSignature = '';
    this.destroyed = false;
    this.editing = false;
    this.refreshing = null;
    this.refreshQueued = false;
    this.drag = null;
    this.marquee = null;
    this.probingNative = false;
    this.images = new IconImages(() => this.api);
    this.lastRefreshAt = 0;
    this.iconSizeSetting = 'large';
    this.nativeSnapToGrid = false;
    this.nativeSpacing = null;
    this.nativeOrigin = null;
    this.recycleBinNonEmpty = false;
    this.confirmFileDelete = false;
    this.showDesktopIcons = true;
    this.nativePositions = new Map();
    this.lastBounds = null;
    this.desktopRoot = null;
    // The folders whose entries the layer lists, once known: the page watches them.
    this.listedFolders = [];
    this.iconSize = 'large';
    this.cell = { ...DEFAULT_CELL };
    this.sortBy = 'none';
    this.sortDescending = false;
    this.autoArrange = false;
    this.nativeAutoArrange = null;
    this.pendingAutoArrange = null;
    this.typeAhead = '';
    this.typeAheadAt = 0;

    this.features = options.createFeatures?.(this) ?? {};
    if (isDisposable(this.features)) this.disposables.add(this.features);
    this.features.listen?.();
    this.resolveLattice();
  }

  bounds() {
    return this.host.bounds?.() ?? null;
  }

  // ---- start and refresh ----

  async start() {
    if (!this.loadedPositions) {
      this.loadedPositions = true;
      try {
        const doc = await this.api.desktopLooseGet();
        const stored = readLooseDocument(doc, this.bounds());
        for (const [key, point] of stored) this.positions.set(key, point);
        this.lowerCasedKeys = lowerCasedKeys(doc);
      } catch (error) {
        console.warn('failed to load the loose desktop layout', error);
      }
    }
    const { x, y, scale } = frameOf(this.bounds());
    this.lastBounds = { origin_x: x, origin_y: y, scale };
    await this.refresh(true);
    if (this.sortBy !== 'none' && !this.destroyed) this.applySort(this.sortBy);
  }

  /** At most one refresh runs; the requests made meanwhile become one more. */
  async refresh(force = false) {
    if (this.destroyed) return;
    if (this.refreshing) {
      this.refreshQueued = true;
      return;
    }
    this.refreshing = this.doRefresh(force).catch((error) => console.error('loose desktop: refresh failed', error));
    try {
      await this.refreshing;
    } finally {
      this.refreshing = null;
    }
    if (this.refreshQueued && !this.destroyed) {
      this.refreshQueued = false;
      await this.refresh();
    }
  }

  refreshIfStale(age = STALE_AFTER_MS) {
    if (this.now() - this.lastRefreshAt >= age) return this.refresh();
    return Promise.resolve();
  }

  // Never under the user's hands: a rename or a drag keeps the icons where they are.
  busy() {
    return this.destroyed || this.editing || Boolean(this.drag);
  }

  async doRefresh(force) {
    if (this.busy()) return;
    this.remapForBounds();
    const known = await desktopFolders(this.api);
    if (!known) return;
    this.desktopRoot = known.desktopRoot;
    this.listedFolders = known.folders;
    const { listings, shellItems, state } = await readDesktop(this.api, known.folders);
    if (this.busy()) return;
    const items = Array.isArray(shellItems) ? shellItems : [];
    if (state) this.takeViewState(state, items);
    for (const item of items) {
      const key = iconKey(item?.key);
      if (key && Number.isFinite(item.x) && Number.isFinite(item.y)) this.nativePositions.set(key, { x: item.x, y: item.y });
    }
    const collected = collectEntries(listings, items, this.recycleBinNonEmpty);
    this.virtualKeys = collected.virtualKeys;
    this.entries = collected.entries;
    const keys = this.entries.map((entry) => iconKey(entry.path));
    let changed = adoptLowerCasedKeys(this.positions, this.lowerCasedKeys, keys);
    if (force && !this.seeded) {
      this.seeded = true;
      if (await this.seedFromShell(items)) changed = true;
    }
    if (changed) this.savePositions();
    if (this.busy()) return;
    this.ensurePositions();
    if (this.autoArrange) {
      if (this.sortBy !== 'none') this.applySort(this.sortBy);
      else this.reflowAuto();
    }
    this.render();
    this.lastRefreshAt = this.now();
  }

  takeViewState(state, shellItems) {
    this.applyNativeViewState(state, shellItems);
    this.recycleBinNonEmpty = Boolean(state.recycle_bin_non_empty);
    this.features.applyNativeAutoArrange?.(Boolean(state.auto_arrange));
    this.confirmFileDelete = Boolean(state.confirm_file_delete);
    this.showDesktopIcons = state.show_desktop_icons !== false;
    if (this.iconSizeSetting === 'auto' && typeof state.icon_size === 'number') {
      const size = sizeForPixels(state.icon_size);
      if (size !== this.iconSize) this.setIconSize(size);
    }
  }

  // The first start takes the places the shell's icons had; the loose document's places win.
  async seedFromShell(shellItems) {
    const bounds = this.bounds();
    let seeded = false;
    const seed = (key, x, y) => {
      if (!key || this.positions.has(key) || !Number.isFinite(x) || !Number.isFinite(y)) return;
      this.positions.set(key, screenToLayer({ x, y }, bounds));
      seeded = true;
    };
    if (shellItems.length) {
      for (const item of shellItems) seed(iconKey(item.key), item.x, item.y);
      return seeded;
    }
    try {
      const snapshot = await this.api.desktopIconsSnapshot();
      for (const icon of snapshot?.icons ?? []) seed(iconKey(icon?.path), icon?.x, icon?.y);
    } catch (error) {
      console.warn('loose desktop: native icon positions unavailable', error);
    }
    return seeded;
  }

  /** A monitor change moves the window's corner: icons keep their screen places. */
  remapForBounds() {
    const { x, y, scale } = frameOf(this.bounds());
    const now = { origin_x: x, origin_y: y, scale };
    const before = this.lastBounds;
    if (before && (before.origin_x !== x || before.origin_y !== y || before.scale !== scale)) {
      this.positions = remapPositions(this.positions, before, now);
    }
    this.lastBounds = now;
  }

  // ---- settings ----

  setIconSizeSetting(size) {
    this.iconSizeSetting = size;
    if (isIconSize(size)) {
      this.setIconSize(size);
      this.resolveLattice();
      this.render();
      return Promise.resolve();
    }
    if (size !== 'auto') return Promise.resolve();
    return Promise.resolve()
      .then(() => this.api.desktopExplorerIconSize())
      .catch((error) => {
        console.warn('loose desktop: Explorer icon size unavailable', error);
        return 48;
      })
      .then((pixels) => {
        if (this.destroyed || this.iconSizeSetting !== 'auto') return;
        this.setIconSize(sizeForPixels(Number(pixels)));
        this.resolveLattice();
        this.render();
      });
  }

  setSortDescending(flag) {
    const descending = Boolean(flag);
    if (descending === this.sortDescending) return;
    this.sortDescending = descending;
    if (this.sortBy !== 'none') this.applySort(this.sortBy);
  }

  applySort(sortBy) {
    this.sortBy = sortBy;
    if (sortBy === 'none') return false;
    const visible = this.visibleEntries();
    const fixed = visible.filter((item) => item.virtual).map((item) => item.point);
    const ordered = sortEntries(
      visible.filter((item) => !item.virtual).map((item) => item.entry),
      sortBy,
      this.sortDescending,
    );
    return this.placeInLattice(
      ordered.map((entry) => iconKey(entry.path)),
      fixed,
    );
  }

  setAutoArrange(flag) {
    if (this.features.setAutoArrange) return this.features.setAutoArrange(flag);
    const on = Boolean(flag);
    if (on === this.autoArrange) return undefined;
    this.autoArrange = on;
    if (on) this.reflowAuto();
    return undefined;
  }

  setIconSize(size) {
    if (!isIconSize(size) || size === this.iconSize) return;
    this.iconSize = size;
    this.resolveLattice();
    for (const name of SIZE_CLASSES) this.root.classList.toggle(name, name === `size-${size}`);
    this.ensurePositions();
    this.render();
    this.host.changed?.();
  }

  applyNativeViewState(state, shellItems) {
    const grid = shellGrid(state, shellItems);
    this.nativeSnapToGrid = grid.snapToGrid;
    this.nativeSpacing = grid.spacing;
    this.nativeOrigin = grid.origin;
    this.resolveLattice();
  }

  // ---- the lattice ----

  get latticeState() {
    return {
      iconSizeSetting: this.iconSizeSetting,
      iconSize: this.iconSize,
      nativeSpacing: this.nativeSpacing,
      nativeOrigin: this.nativeOrigin,
    };
  }

  resolveLattice() {
    this.cell = resolveCell(this.latticeState, this.bounds());
    this.root.style.setProperty('--loose-cell-w', `${this.cell.width}px`);
    this.root.style.setProperty('--loose-cell-h', `${this.cell.height}px`);
  }

  gridInset() {
    return gridInset(this.latticeState, this.cell);
  }

  /** The left and top (CSS px) an icon of that point is drawn at. */
  iconCorner(point) {
    const bounds = this.bounds();
    const { scale } = frameOf(bounds);
    const layer = { width: Number(bounds?.width) / scale, height: Number(bounds?.height) / scale };
    return drawnCorner(point, this.gridInset(), this.cell, layer);
  }

  iconPixelSize() {
    const ratio = Number(globalThis.devicePixelRatio) || 1;
    const pixels = Math.round((GLYPH_SIZES[this.iconSize] ?? GLYPH_SIZES.large) * ratio);
    return Math.min(MAX_PIXELS, Math.max(MIN_PIXELS, pixels));
  }

  latticeOrigin() {
    return latticeOrigin(this.latticeState, this.bounds());
  }

  latticeSize() {
    return latticeSize(this.bounds());
  }

  latticeArea() {
    return latticeArea(this.latticeState, this.bounds());
  }

  latticeCells() {
    return latticeCells(this.latticeArea(), this.cell);
  }

  /** Every tile frame on the page, with a clearance around it that icons keep. */
  tileRects() {
    const doc = this.root.ownerDocument;
    const rects = [];
    for (const frame of doc.querySelectorAll('.float-tile')) {
      const box = frame.getBoundingClientRect();
      if (!(box.width > 0) || !(box.height > 0)) continue;
      rects.push({
        left: box.left - TILE_CLEARANCE,
        top: box.top - TILE_CLEARANCE,
        right: box.left + box.width + TILE_CLEARANCE,
        bottom: box.top + box.height + TILE_CLEARANCE,
      });
    }
    return rects;
  }

  positionRect(point) {
    return cellRect(point, this.cell);
  }

  placeInLattice(keys, fixedPoints) {
    const placed = placeInLattice(keys, fixedPoints, this.latticeCells(), this.cell, this.tileRects());
    let changed = false;
    for (const [key, point] of placed) {
      const before = this.positions.get(key);
      if (before && before.x === point.x && before.y === point.y) continue;
      this.positions.set(key, point);
      changed = true;
    }
    if (changed) {
      this.savePositions();
      this.render();
    }
    return changed;
  }

  nearestFreeCell(x, y, occupied, tiles) {
    return nearestFreeCell(this.latticeCells(), this.cell, x, y, occupied ?? [], tiles ?? this.tileRects());
  }

  findFreeCell(tiles, occupied) {
    return freeCells(this.latticeCells(), this.cell, tiles ?? this.tileRects(), [...(occupied ?? [])]).take();
  }

  memberKeys() {
    return this.host.memberKeys?.() ?? new Set();
  }

  /** Every entry that no fence holds gets a cell; one for which none is free stays undrawn. */
  ensurePositions() {
    const members = this.memberKeys();
    const loose = this.entries.map((entry) => iconKey(entry.path)).filter((key) => !members.has(key));
    const occupied = [];
    const missing = [];
    for (const key of loose) {
      const point = this.positions.get(key);
      if (point) occupied.push(this.positionRect(point));
      else missing.push(key);
    }
    if (!missing.length) return false;
    const cursor = freeCells(this.latticeCells(), this.cell, this.tileRects(), occupied);
    let given = false;
    for (const key of missing) {
      const point = cursor.take();
      if (!point) break;
      this.positions.set(key, { ...point });
      given = true;
    }
    if (given) this.savePositions();
    return given;
  }

  reflowAuto() {
    const visible = this.visibleEntries();
    const fixed = visible.filter((item) => item.virtual).map((item) => item.point);
    const ordered = visible.filter((item) => !item.virtual).sort(byColumn);
    return this.placeInLattice(
      ordered.map((item) => item.key),
      fixed,
    );
  }

  // ---- drawing ----

  visibleEntries() {
    if (!this.showDesktopIcons) return [];
    const members = this.memberKeys();
    const visible = [];
    for (const entry of this.entries) {
      const key = iconKey(entry.path);
      if (members.has(key)) continue;
      const point = this.positions.get(key);
      if (point) visible.push({ entry, point, key, virtual: this.virtualKeys.has(key) });
    }
    return visible;
  }

  pruneSelection(keys) {
    if (this.features.pruneSelection) {
      this.features.pruneSelection(keys);
      return;
    }
    const shown = new Set(keys);
    this.selection = new Set([...this.selection].filter((key) => shown.has(key)));
    if (!shown.has(this.anchor)) this.anchor = null;
    if (!shown.has(this.focusKey)) this.focusKey = null;
  }

  render() {
    if (this.destroyed) return;
    const visible = this.visibleEntries();
    this.pruneSelection(visible.map((item) => item.key));
    const signature = renderSignature(this.iconPixelSize(), this.gridInset(), visible);
    if (signature !== this.renderSignature) {
      this.renderSignature = signature;
      this.images.forgetShown();
      this.root.replaceChildren(...visible.map((item) => this.buildIcon(item.entry, item.point, item.key, item.virtual)));
    }
    this.features.updateSelectionClasses?.();
  }

  buildIcon(entry, point, key, virtual) {
    const image = this.images.image(entry, key, virtual, this.iconPixelSize());
    const icon = el(
      'div.desk-loose-icon',
      {
        dataset: { key, path: entry.path },
        title: entry.path,
        tabindex: '0',
        style: iconStyle(this.iconCorner(point)),
      },
      [image, el('span.desk-loose-name', {}, isolatedText(displayName(entry, virtual)))],
    );
    if (this.selection.has(key)) icon.classList.add('selected');
    if (this.showFocusRing && this.focusKey === key) icon.classList.add('keyboard-focus');
    return icon;
  }

  // ---- the loose layout document ----

  savePositions() {
    const doc = looseDocument(this.positions, this.bounds(), this.lowerCasedKeys);
    return Promise.resolve()
      .then(() => this.api.desktopLooseSet(doc))
      .catch((error) => this.host.notice?.(`${SAVE_FAILED}${errorText(error)}`, 'error'))
      .then(() => (this.destroyed ? undefined : this.features.syncNativePositions?.()))
      .catch((error) => console.warn('loose desktop: failed to sync native icon positions', error));
  }

  // ---- what the features offer the page ----

  iconElement(key) {
    if (this.features.iconElement) return this.features.iconElement(key);
    return [...this.root.querySelectorAll('.desk-loose-icon')].find((icon) => icon.dataset.key === key) ?? null;
  }

  selectOnly(key) {
    this.features.selectOnly?.(key);
  }

  // ---- end ----

  destroy() {
    if (this.destroyed) return;
    this.destroyed = true;
    this.disposables.dispose();
    if (!isDisposable(this.features)) this.features.dispose?.();
    this.root.remove();
  }

  dispose() {
    this.destroy();
  }
}
