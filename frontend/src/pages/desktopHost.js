// The desktop host: the transparent page of the desktop window. It shows the desktop board's tiles, whose
// layouts are stored in screen pixels, over the program's own desktop icons, keeps one arrangement of the
// tiles per monitor configuration, and tells the host where the window takes the mouse, so that clicks
// everywhere else reach the desktop below. A board without tiles shows a notice instead.
import { DisposableStore, addDisposableListener, toDisposable } from '../kit/lifecycle.js';
import { el } from '../kit/domKit.js';
import { OVERLAY_EVENT } from '../kit/contextMenu.js';
import { showToast } from '../kit/dialogs.js';
import { keyReachesActiveTile, watchPointerFocus } from '../kit/keyGuards.js';
import { namedKey } from '../kit/keyNames.js';
import { getCurrentWindow } from '../framework/window.js';
import { boardClient, onBoardChanged, onDesktopBounds, onDesktopTick } from '../host/boardsApi.js';
import { ipc, isBrowserMode } from '../host/ipcClient.js';
import { loadAppSettings, onAppSettingsChanged } from '../app/settings/appSettings.js';
import { desktopRootsOf } from '../app/main/desktopLayer.js';
import { BoardStore } from '../boards/boardStore.js';
import { normalizeBoard } from '../boards/model/boardModel.js';
import { fromStoredRect, toStoredRect } from '../boards/model/boardGeometry.js';
import { buildBoardPatch } from '../boards/model/boardSync.js';
import { iconKey } from '../boards/model/iconKey.js';
import { boardKeyAction } from '../boards/panel/model/boardKeys.js';
import { BoardSurface } from '../boards/surface/BoardSurface.js';
import { adoptInto } from '../boards/surface/boardStoreLink.js';
import { LiveRefresh } from '../files/pane/liveRefresh.js';
import { createPaneActions } from '../files/actions/paneActions.js';
import { EXTERNAL_MARKER, connectNativeDragDrop, registerDropZone } from '../shell/dragDrop.js';
import { DesktopIconLayer } from '../desktop/iconLayer/DesktopIconLayer.js';
import { DesktopIconFeatures } from '../desktop/iconLayer/iconActionsFeatures.js';
import { shellIconBoxes } from '../desktop/model/lattice.js';
import { EMPTY_BOUNDS, fingerprintOf, startLayout, withPageScale } from '../desktop/model/desktopBounds.js';
import { showEmptyDesktop } from '../desktop/page/emptyDesktop.js';
import { HitReport } from '../desktop/page/hitReport.js';
import { LayoutProfiles } from '../desktop/page/layoutProfiles.js';
import { applyToastAnchor, makePageTransparent, watchDpiChange } from '../desktop/page/pageFrame.js';

export const DESKTOP_DEST_MARKER = '\u0000desktop';
export const ICON_REFRESH_MS = 1500;
export const ICON_STALE_MS = 2500;
export const DESKTOP_VIEW = 'desktop';

const OWN_CONTEXT_MENU = "input, textarea, [contenteditable=''], [contenteditable='true']";
const OPEN_FAILED = '无法打开：';
const SETTINGS_FAILED = '无法打开系统设置：';

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));
const pageRatio = () => globalThis.devicePixelRatio;
const hasTiles = (board) => Array.isArray(board?.tiles) && board.tiles.length > 0;

// Where the shell's icons stand before the icon layer has drawn its own; nothing when the shell cannot say.
async function shellIconBoxesNow(bounds) {
  try {
    const [items, state] = await Promise.all([ipc.desktopShellItems(), ipc.desktopViewState()]);
    return shellIconBoxes(items, state, bounds);
  } catch {
    return [];
  }
}

function pageWindow() {
  try {
    return getCurrentWindow();
  } catch {
    return null;
  }
}

export class DesktopHostPage {
  constructor(app) {
    this.app = app;
    this.disposables = new DisposableStore();
    this.bounds = withPageScale(EMPTY_BOUNDS, pageRatio());
    this.fingerprint = '';
    this.profiles = new LayoutProfiles(boardClient);
    this.layerElement = null;
    this.surface = null;
    this.store = null;
    this.layer = null;
    this.hits = null;
    this.closed = false;
  }

  // ---- start ----

  async start() {
    makePageTransparent();
    try {
      this.disposables.add(connectNativeDragDrop());
    } catch (error) {
      console.error('external drag unavailable', error);
    }
    this.layerElement = el('div.desktop-layer');
    this.app.append(this.layerElement);
    await this.refreshBounds();
    this.fingerprint = fingerprintOf(this.bounds);
    await this.profiles.load();
    this.hits = this.disposables.add(
      new HitReport({ send: (rects) => boardClient.setDesktopHitRects(rects), bounds: () => this.bounds }).start(),
    );

    let board;
    try {
      board = normalizeBoard(await boardClient.desktop());
    } catch (error) {
      console.error('failed to load the desktop board', error);
      this.showEmpty();
      return;
    }
    if (!hasTiles(board)) {
      this.showEmpty();
      return;
    }
    const profile = this.profiles.get(this.fingerprint);
    if (profile) {
      board.layouts[DESKTOP_VIEW] = startLayout(
        board.layouts[DESKTOP_VIEW],
        profile.rects,
        board.tiles.map((tile) => tile.id),
      );
    }
    const desktopRoots = await desktopRootsOf(() => ipc.knownDirs());
    this.iconBoxes = await shellIconBoxesNow(this.bounds);

    this.store = this.disposables.add(
      new BoardStore(
        { boardClient, onBoardChanged },
        { view: DESKTOP_VIEW, board, adoptFailureText: 'failed to adopt the desktop board change' },
      ),
    );
    this.surface = new BoardSurface(this.surfaceHost(desktopRoots), {
      board: this.store.board,
      paneOptions: { createActions: createPaneActions() },
    });
    this.disposables.add(toDisposable(() => this.surface?.dispose()));
    this.layerElement.append(this.surface.root);

    this.layer = new DesktopIconLayer(this.layerHost(), {
      createFeatures: (layer) => new DesktopIconFeatures(layer),
    });
    this.disposables.add(toDisposable(() => this.layer?.destroy()));
    this.layerElement.insertBefore(this.layer.root, this.surface.root);

    this.followSettings();
    this.registerDesktopDrop();

    this.surface.layoutDesktop();
    this.profiles.save(this.fingerprint, this.surface.storedLayout);
    this.report();
    this.layer
      .start()
      .then(() => this.live?.syncWatch())
      .catch((error) => console.error('loose desktop: start failed', error));
    this.settleTiles().catch((error) => console.error('failed to load the desktop tiles', error));
    this.listen();
  }

  async settleTiles() {
    this.report();
    await this.surface?.reloadAll();
    this.activePane?.onActivated();
    this.report();
    this.layer?.refresh();
  }

  get activePane() {
    return this.closed ? null : (this.surface?.activePane ?? null);
  }

  /** The tiles' panes and the loose icons, each kept showing what is on disk. */
  syncedViews() {
    if (this.closed) return [];
    const views = [...(this.surface?.visiblePanes ?? [])];
    const layer = this.layer;
    if (layer && !layer.destroyed) {
      views.push({
        syncFolders: () => ({ folders: layer.listedFolders ?? [], deep: false }),
        refresh: () => layer.refresh(),
      });
    }
    return views;
  }

  report() {
    return this.hits?.report() ?? Promise.resolve();
  }

  async refreshBounds() {
    try {
      this.bounds = withPageScale(await boardClient.screenBounds(), pageRatio());
    } catch (error) {
      console.warn('desktop screen bounds unavailable', error);
    }
    applyToastAnchor(this.bounds);
  }

  showEmpty() {
    this.disposables.add(showEmptyDesktop(this.app, () => this.report(), () => this.closeOwnWindow()));
  }

  closeOwnWindow() {
    Promise.resolve()
      .then(() => pageWindow()?.close())
      .catch(() => {});
  }

  closeDesktopWindow() {
    Promise.resolve()
      .then(() => boardClient.closeDesktopWindow())
      .catch(() => {});
  }

  // ---- what the surface and the icon layer are given ----

  surfaceHost(desktopRoots) {
    return {
      view: DESKTOP_VIEW,
      desktopRoots,
      fromStoredRect: (rect) => fromStoredRect(rect, this.bounds),
      toStoredRect: (rect) => toStoredRect(rect, this.bounds),
      watch: () => this.live?.syncWatch(),
      onActiveChange: () => {
        this.live?.activeChanged();
        this.activePane?.onActivated();
      },
      onBoardChange: (snapshot, pending) => this.save(snapshot, pending),
      onRendered: () => this.report(),
      // A first layout keeps clear of the desktop's icons where it can.
      keepClear: () => this.iconBoxes ?? [],
    };
  }

  layerHost() {
    const opening = (run, prefix) => (arg) =>
      Promise.resolve()
        .then(() => run(arg))
        .catch((error) => showToast(`${prefix}${errorText(error)}`, 'error'));
    return {
      bounds: () => this.bounds,
      memberKeys: () => new Set((this.surface?.fenceTargets() ?? []).flatMap((fence) => fence.members.map(iconKey))),
      open: (path) =>
        Promise.resolve()
          .then(() => ipc.openPath(path))
          .catch((error) => this.openFailed(path, error)),
      openShellItem: (key) =>
        Promise.resolve()
          .then(() => ipc.openShellItem(key))
          .catch((error) => this.openShellItemFailed(key, error)),
      openWindowsSettings: opening((page) => ipc.openWindowsSettings(page), SETTINGS_FAILED),
      adopt: (fenceId, paths) => {
        if (this.surface?.addFenceItems(fenceId, paths)) this.layer?.refresh();
      },
      changed: () => this.report(),
      notice: (text, kind) => showToast(text, kind),
    };
  }

  /**
   * In browser mode the host may have no display to start the file manager on: a folder that did not open
   * opens in a tile of this page instead, as the main window's tiles show folders. Anything else says why.
   */
  async openFailed(path, error) {
    const surface = this.surface;
    if (isBrowserMode() && surface) {
      const entry = await ipc.entriesForPaths([path]).then(
        (entries) => entries?.[0],
        () => null,
      );
      if (entry?.is_dir && !this.closed && this.surface === surface) {
        surface.addTile(path);
        return;
      }
    }
    showToast(`${OPEN_FAILED}${errorText(error)}`, 'error');
  }

  /** The shell's own folders (the home folder, the computer's root) fall back to a tile as a folder does. */
  async openShellItemFailed(key, error) {
    const folder =
      key === '::home'
        ? await ipc.knownDirs().then(
            (dirs) => (typeof dirs?.home === 'string' && dirs.home.startsWith('/') ? dirs.home : null),
            () => null,
          )
        : key === '::computer'
          ? '/'
          : null;
    if (folder) return this.openFailed(folder, error);
    showToast(`${OPEN_FAILED}${errorText(error)}`, 'error');
  }

  followSettings() {
    const apply = (settings) => this.applyIconSettings(settings?.desktop);
    this.disposables.add(toDisposable(onAppSettingsChanged(apply)));
    loadAppSettings().then(apply, () => {});
  }

  applyIconSettings(desktop) {
    const layer = this.layer;
    if (!desktop || !layer || layer.destroyed) return;
    layer.setIconSizeSetting(desktop.iconSize);
    layer.setSortDescending(desktop.sortDescending);
    layer.applySort(desktop.sortBy);
    Promise.resolve(layer.setAutoArrange(desktop.autoArrange)).catch((error) =>
      console.warn('loose desktop: auto-arrange failed', error),
    );
  }

  registerDesktopDrop() {
    this.disposables.add(
      registerDropZone({
        el: this.layerElement,
        priority: -1,
        accept: (payload, event) => {
          const paths = payload?.paths;
          if (!Array.isArray(paths) || !paths.length || paths.includes(EXTERNAL_MARKER)) return null;
          // The layer lies under the tiles too: what a folder or smart tile under the pointer declined (its own
          // folder, a place between its folders) is declined, never moved to the desktop instead.
          const tile = event ? document.elementFromPoint(event.clientX, event.clientY)?.closest?.('.float-tile') : null;
          if (tile && !tile.classList.contains('fence')) return null;
          return DESKTOP_DEST_MARKER;
        },
        drop: (payload, _destination, copy, event) => {
          const surface = this.surface;
          const paths = (payload?.paths ?? []).filter((path) => path !== EXTERNAL_MARKER);
          if (!surface || !paths.length) return;
          const fence = surface.fenceAt(event?.clientX ?? 0, event?.clientY ?? 0);
          const done = fence
            ? surface.dropOnFenceAt(fence, paths, copy, payload)
            : surface.dropOnDesktop(paths, copy, payload);
          Promise.resolve(done).catch((error) => console.error('desktop drop failed', error));
        },
      }),
    );
  }

  // ---- saving and layout profiles ----

  async save(snapshot, pending) {
    if (this.closed || !this.store) return null;
    this.profiles.save(this.fingerprint, snapshot.layouts?.[DESKTOP_VIEW] ?? {});
    if (!buildBoardPatch(snapshot, pending, DESKTOP_VIEW)) return null;
    let answered = null;
    try {
      answered = await this.store.save(snapshot, pending);
      if (answered !== null && this.surface?.id === snapshot.id) this.surface.markSaved(this.store.revision);
      if (!hasTiles(snapshot)) this.closeDesktopWindow();
    } catch (error) {
      console.error('failed to save the desktop board', error);
    }
    this.report();
    this.layer?.refresh();
    return answered;
  }

  /** The monitors changed: the old arrangement stays with the old fingerprint, the new one's comes back. */
  switchLayoutProfile(fingerprint, previousRects) {
    const surface = this.surface;
    if (!surface || !fingerprint || fingerprint === this.fingerprint) return Promise.resolve();
    surface.flushSave();
    this.fingerprint = fingerprint;
    const profile = this.profiles.get(fingerprint);
    if (!profile) return this.profiles.save(fingerprint, previousRects);
    // A tile the profile does not know (made while these monitors were away) keeps its place on the screen.
    surface.useViewLayout(startLayout(previousRects, profile.rects, surface.board.tiles.map((tile) => tile.id)));
    const snapshot = surface.snapshot();
    this.profiles.save(fingerprint, snapshot.layouts?.[DESKTOP_VIEW] ?? {});
    return this.store
      .save(snapshot, { content: false, layout: true })
      .then((answered) => {
        if (answered !== null && this.surface?.id === snapshot.id) this.surface.markSaved(this.store.revision);
      })
      .catch((error) => console.error('failed to persist the desktop layout profile', error));
  }

  onBoundsEvent(payload) {
    const surface = this.surface;
    if (!payload || !surface || this.closed) return;
    surface.flushSave();
    const previous = surface.storedLayout;
    this.bounds = withPageScale(payload, pageRatio());
    this.switchLayoutProfile(fingerprintOf(this.bounds), previous);
    applyToastAnchor(this.bounds);
    surface.refreshViewport();
    this.layer?.refresh();
    this.report();
  }

  async onResize() {
    const surface = this.surface;
    if (!surface || this.closed) return;
    surface.flushSave();
    const previous = surface.storedLayout;
    await this.refreshBounds();
    if (this.closed || this.surface !== surface) return;
    this.switchLayoutProfile(fingerprintOf(this.bounds), previous);
    surface.resizeAll();
    surface.refreshViewport();
    this.layer?.refresh();
    this.report();
  }

  onPixelRatioChange() {
    const surface = this.surface;
    if (!surface || this.closed) return;
    surface.flushSave();
    this.bounds = withPageScale(this.bounds, pageRatio());
    applyToastAnchor(this.bounds);
    surface.refreshViewport();
    this.layer?.refresh();
    this.report();
  }

  async onAdopted(event) {
    const surface = this.surface;
    if (this.closed || !surface || event.kind !== 'adopted' || event.board?.id !== surface.id) return;
    const whole = await adoptInto(surface, event);
    if (this.closed || this.surface !== surface) return;
    if (whole && !hasTiles(surface.board)) {
      this.closeDesktopWindow();
      return;
    }
    if (whole || event.layouts) {
      this.profiles.save(this.fingerprint, surface.storedLayout);
      if (whole) this.layer?.refresh();
      this.report();
    }
  }

  // ---- listeners ----

  listen() {
    const d = this.disposables;
    const win = window;
    d.add(addDisposableListener(win, OVERLAY_EVENT, () => this.report()));
    d.add(
      onDesktopTick(() => {
        this.report();
        this.layer?.refreshIfStale(ICON_STALE_MS);
      }),
    );
    const stale = setInterval(() => this.layer?.refreshIfStale(ICON_STALE_MS), ICON_REFRESH_MS);
    d.add(toDisposable(() => clearInterval(stale)));
    d.add(onDesktopBounds((payload) => this.onBoundsEvent(payload)));
    d.add(
      addDisposableListener(win, 'resize', () =>
        this.onResize().catch((error) => console.error('desktop resize failed', error)),
      ),
    );
    d.add(toDisposable(watchDpiChange(() => this.onPixelRatioChange())));
    d.add(this.store.onDidChange((event) => this.onAdopted(event)));
    this.live = d.add(new LiveRefresh({ activePane: () => this.activePane, views: () => this.syncedViews() }));
    this.live.syncWatch();
    d.add(addDisposableListener(win, 'keydown', (event) => this.onKey(event)));
    d.add(watchPointerFocus(win));
    d.add(
      addDisposableListener(win, 'contextmenu', (event) => {
        if (!event.target?.closest?.(OWN_CONTEXT_MENU)) event.preventDefault();
      }),
    );
    d.add(addDisposableListener(win, 'pagehide', () => this.dispose()));
  }

  onKey(event) {
    const surface = this.surface;
    if (this.closed || !surface || event.defaultPrevented) return;
    if (!keyReachesActiveTile(event, { tile: this.activePane?.id })) return;
    const action = boardKeyAction(namedKey(event));
    if (action?.kind === 'closeTile') {
      event.preventDefault();
      const id = surface.activeTileId;
      if (!id) return;
      surface.requestCloseTile(id).then((closed) => closed && this.report(), () => {});
      return;
    }
    if (action?.kind === 'activate') {
      const pane = surface.visiblePanes[action.index];
      if (pane) {
        event.preventDefault();
        surface.setActive(pane.id);
        surface.activePane?.onActivated();
      }
      return;
    }
    this.activePane?.handleKey(event);
  }

  /**
   * A start that broke off half-way leaves the entry's failure notice: everything built so far goes, and the
   * notice, with its reload button, stays clickable.
   */
  startFailed() {
    const keep = this.hits;
    if (keep) this.disposables.delete(keep);
    this.dispose();
    const hits =
      keep ?? new HitReport({ send: (rects) => boardClient.setDesktopHitRects(rects), bounds: () => this.bounds }).start();
    // The entry draws its notice once this start has rejected; the next task sees it.
    setTimeout(() => hits.report(), 0);
  }

  dispose() {
    if (this.closed) return;
    // Edits of the last moment (and their layout profile) are on their way before the page counts as closed:
    // a closed page sends nothing.
    this.surface?.flushSave()?.catch?.(() => {});
    this.closed = true;
    this.disposables.dispose();
    this.surface = null;
    this.layer = null;
  }
}

export async function runDesktopHost() {
  const app = document.getElementById('app');
  if (!app) return;
  const page = new DesktopHostPage(app);
  try {
    await page.start();
  } catch (error) {
    page.startFailed();
    throw error;
  }
}
