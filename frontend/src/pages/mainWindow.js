// The main window: the top bar, the current board in a board surface with the preview beside it, the
// transfer centre, and everything that keeps them in step with the host: saves, other windows' changes,
// the watched folder, files dropped from other programs, the page's keys. It also opens the pages of the
// windows the host opens in browser mode.
import { DisposableStore, addDisposableListener, disposableTimeout, toDisposable } from '../kit/lifecycle.js';
import { el } from '../kit/domKit.js';
import { afterNextPaint } from '../kit/afterPaint.js';
import { showContextMenu } from '../kit/contextMenu.js';
import { confirmDialog, promptDialog, showToast } from '../kit/dialogs.js';
import { keyReachesActiveTile, watchPointerFocus } from '../kit/keyGuards.js';
import { keyName, namedKey } from '../kit/keyNames.js';
import { createResizeHandles, hideOnCloseRequest } from '../kit/windowChrome.js';
import { openWindowPagesAsTabs } from '../framework/pageTabs.js';
import { getCurrentWindow } from '../framework/window.js';
import { boardClient, onBoardChanged, onBoardWindowFailed } from '../host/boardsApi.js';
import { ipc, isBrowserMode } from '../host/ipcClient.js';
import { localStore } from '../store/localSettings.js';
import { openSettingsDialog } from '../app/settings/settingsDialog.js';
import { createVersionButton, silentUpdateCheck } from '../app/updater/updaterUi.js';
import { searchScope } from '../app/search/model/searchModel.js';
import { SearchOverlay } from '../app/search/searchOverlay.js';
import { TransferCenter } from '../app/transfers/transferCenter.js';
import { PreviewPanel } from '../app/preview/previewPanel.js';
import { showSmartRuleDialog } from '../app/smart/smartRuleDialog.js';
import { TopBar } from '../app/main/topBar.js';
import { editSmartRule, showNewTileMenu } from '../app/main/newTileMenu.js';
import * as desktopLayer from '../app/main/desktopLayer.js';
import { BoardStore } from '../boards/boardStore.js';
import { BoardSurface } from '../boards/surface/BoardSurface.js';
import { adoptIntoSurface } from '../boards/surface/boardStoreLink.js';
import { BoardPanel } from '../boards/panel/BoardPanel.js';
import { BoardActions } from '../boards/panel/boardActions.js';
import { loadOrMigrateBoard } from '../boards/panel/firstBoard.js';
import { boardKeyAction } from '../boards/panel/model/boardKeys.js';
import { dropEarlyListing, listEarly } from '../files/pane/earlyListing.js';
import { LiveRefresh } from '../files/pane/liveRefresh.js';
import { createPaneActions } from '../files/actions/paneActions.js';
import { connectNativeDragDrop } from '../shell/dragDrop.js';

export const TAB_BLOCKED_TEXT = '浏览器拦截了新窗口，请点此打开：';
export const UPDATE_CHECK_DELAY_MS = 4000;
export const RESIZE_SETTLE_MS = 150;
export const PRUNE_KEEP = 800;
const PRUNE_IDLE_TIMEOUT_MS = 4000;
const PRUNE_FALLBACK_MS = 2500;
const OWN_CONTEXT_MENU = "input, textarea, [contenteditable=''], [contenteditable='true']";

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

function pageWindow() {
  try {
    return getCurrentWindow();
  } catch {
    return null;
  }
}

// The folder the board's active tile shows, or '' when it shows none.
function activeFolderOf(board) {
  const tiles = board?.tiles ?? [];
  const tile = tiles.find((t) => t.id === board.activeTileId) ?? tiles[0];
  const tabs = tile?.data?.kind === 'folder' ? tile.data.tabs : null;
  return tabs?.paths?.[tabs.active] ?? '';
}

export class MainWindow {
  constructor() {
    this.disposables = new DisposableStore();
    this.workspace = null;
    this.surface = null;
    this.store = null;
    this.panel = null;
    this.topBar = null;
    this.search = null;
    this.preview = null;
    this.transferCenter = null;
    this.previewEnabled = false;
    this.resizeTimer = null;
    this.actions = null;
    this.live = null;
  }

  get activePane() {
    return this.surface?.activePane ?? null;
  }

  get favPanel() {
    return this.panel?.element ?? null;
  }

  async start() {
    const app = document.getElementById('app');
    if (!app) return;
    const win = pageWindow();
    this.followWindowPages();

    this.preview = this.disposables.add(new PreviewPanel());
    this.transferCenter = this.disposables.add(new TransferCenter());
    this.preview.clear();
    this.search = this.disposables.add(
      new SearchOverlay(undefined, {
        onPick: (pick) => this.showSearchPick(pick),
      }),
    );
    this.panel = this.disposables.add(new BoardPanel(this.panelHost()));
    this.renderShell(app, win);
    this.disposables.add(hideOnCloseRequest(win, { beforeQuit: () => this.surface?.flushSave() }));
    this.disposables.add(disposableTimeout(() => silentUpdateCheck(), UPDATE_CHECK_DELAY_MS));
    this.listenOnWindow();
    this.schedulePrune();
    this.live = this.disposables.add(
      new LiveRefresh({ activePane: () => this.activePane, views: () => this.surface?.visiblePanes ?? [] }),
    );
    try {
      this.disposables.add(connectNativeDragDrop());
    } catch (error) {
      console.error('external drag unavailable', error);
    }

    const board = await loadOrMigrateBoard({
      boardClient,
      knownDirs: () => ipc.knownDirs(),
      localStore,
      toast: showToast,
    });
    // The host lists the active tile's folder while the page builds the board.
    listEarly(ipc, activeFolderOf(board), localStore.settings.showHidden);
    const desktopRoots = await desktopLayer.desktopRootsOf(() => ipc.knownDirs());
    this.store = this.disposables.add(new BoardStore({ boardClient, onBoardChanged }, { view: 'main', board }));
    this.actions = new BoardActions(
      { boardClient, toast: showToast, prompt: promptDialog, confirm: confirmDialog },
      {
        store: this.store,
        surfaceOf: () => this.surface,
        panel: this.panel,
        afterShow: (surface) => this.showFresh(surface),
      },
    );
    this.surface = new BoardSurface(this.surfaceHost(desktopRoots), {
      board: this.store.board,
      paneOptions: { createActions: createPaneActions() },
    });
    this.disposables.add(toDisposable(() => this.surface?.dispose()));
    this.workspace.append(this.surface.root);
    // Saves elsewhere are followed from the first moment the surface exists: one the store took without
    // it would be overwritten by the surface's next save.
    this.bindBoardSync();
    // The board's frames are laid out and painted in a task of their own, before the panes in view load.
    this.surface.layoutInitial();
    await afterNextPaint();
    await this.showFresh(this.surface, { laidOut: true });
    dropEarlyListing();
    desktopLayer.reopenDesktopLayer(this.desktopHost());
    this.disposables.add(addDisposableListener(window, 'pagehide', () => this.surface?.flushSave()));
  }

  async showFresh(surface, { laidOut = false } = {}) {
    if (!laidOut) surface.layoutInitial();
    await surface.reloadAll();
    if (surface === this.surface) this.activePane?.onActivated();
  }

  followWindowPages() {
    openWindowPagesAsTabs({
      onBlocked: (address) => showToast(TAB_BLOCKED_TEXT, 'error', { href: address }),
    }).then(
      (stop) => this.disposables.add(toDisposable(stop)),
      (error) => console.error('cannot follow the windows the host opens', error),
    );
  }

  // ---- the frame ----

  renderShell(app, win) {
    this.topBar = this.disposables.add(
      new TopBar(
        {
          win,
          // A browser tab has its own window's buttons; the page's would act on nothing the user sees.
          windowButtons: !isBrowserMode(),
          onNewTile: (event) => showNewTileMenu(this.tileMenuHost(), event),
          onToggleBoards: (event, button) => this.panel.toggle(event, button),
          onTogglePreview: () => this.togglePreview(),
          onSettings: () => openSettingsDialog(this.settingsCallbacks()),
        },
        { panel: this.panel.element, versionButton: createVersionButton() },
      ),
    );
    this.workspace = el('div.workspace');
    app.replaceChildren(
      this.topBar.element,
      el('div.work-area', {}, [this.workspace, this.preview.element]),
      this.transferCenter.build(),
      // A browser tab's window is the browser's to move and size: edges that only changed a record would lie.
      createResizeHandles(isBrowserMode() ? null : win),
    );
  }

  listenOnWindow() {
    this.disposables.add(addDisposableListener(window, 'keydown', (event) => this.onKey(event)));
    this.disposables.add(watchPointerFocus(window));
    this.disposables.add(
      addDisposableListener(window, 'contextmenu', (event) => {
        if (!event.target?.closest?.(OWN_CONTEXT_MENU)) event.preventDefault();
      }),
    );
    this.disposables.add(
      addDisposableListener(window, 'resize', () => {
        if (!this.surface) return;
        this.surface.resizeAll();
        clearTimeout(this.resizeTimer);
        this.resizeTimer = setTimeout(() => {
          this.resizeTimer = null;
          this.surface?.layoutInitial();
        }, RESIZE_SETTLE_MS);
      }),
    );
    this.disposables.add(toDisposable(() => clearTimeout(this.resizeTimer)));
  }

  schedulePrune() {
    const prune = () => ipc.pruneThumbnails(PRUNE_KEEP).catch(() => {});
    if (typeof window.requestIdleCallback === 'function') {
      const handle = window.requestIdleCallback(prune, { timeout: PRUNE_IDLE_TIMEOUT_MS });
      this.disposables.add(toDisposable(() => window.cancelIdleCallback?.(handle)));
    } else {
      this.disposables.add(disposableTimeout(prune, PRUNE_FALLBACK_MS));
    }
  }

  // ---- host objects ----

  surfaceHost(desktopRoots) {
    return {
      view: 'main',
      desktopRoots,
      watch: () => this.live?.syncWatch(),
      onSelectionChange: () => this.previewActiveSelection(),
      onActiveChange: () => {
        this.previewActiveSelection();
        this.live?.activeChanged();
        this.activePane?.onActivated();
      },
      onBoardChange: (snapshot, pending) => this.actions.persist(snapshot, pending),
      onEditSmartRule: (tileId) => editSmartRule(this.tileMenuHost(), tileId),
      openInWindow: (board) => this.actions.openInWindow(board.id),
      onMoveToDesktop: (tileId) => desktopLayer.moveTileToDesktop(this.desktopHost(), this.surface.id, tileId),
    };
  }

  panelHost() {
    return {
      boardClient,
      shownId: () => this.surface?.id ?? null,
      open: (id) => this.actions?.openBoard(id),
      saveCurrent: () => this.actions?.saveCurrentAsBoard(),
      rename: (id) => this.actions?.renameBoard(id),
      overwrite: (id, name) => this.actions?.overwriteBoard(id, name),
      remove: (id) => this.actions?.deleteBoard(id),
      openWindow: (id) => this.actions?.openInWindow(id) ?? this.openWindowEarly(id),
      openDesktop: async () => {
        if (await desktopLayer.openDesktopLayer(this.desktopHost())) this.panel.hide();
      },
    };
  }

  // Before the first board is up the panel can still list boards; their windows open all the same.
  openWindowEarly(id) {
    return boardClient.openWindow(id).catch((error) => showToast(`无法打开独立窗口：${errorText(error)}`, 'error'));
  }

  tileMenuHost() {
    const page = this;
    return {
      get surface() {
        return page.surface;
      },
      knownDirs: () => ipc.knownDirs(),
      showMenu: (x, y, items) => showContextMenu(x, y, items),
      smartDialog: (options) => showSmartRuleDialog(options),
      toast: showToast,
    };
  }

  desktopHost() {
    return { boardClient, recoverTiles: () => ipc.desktopRecoverTiles(), toast: showToast };
  }

  settingsCallbacks() {
    return {
      onTakeoverChange: (on) => desktopLayer.onDesktopTakeoverChange(this.desktopHost(), on),
      onDisplaySettingsChange: () => this.surface?.reloadAll(),
      onRecoverDesktopTiles: () => desktopLayer.recoverOffscreenDesktopTiles(this.desktopHost()),
    };
  }

  // ---- following the shown board ----

  bindBoardSync() {
    this.disposables.add(
      adoptIntoSurface(this.store, () => this.surface, {
        onDeleted: () => this.actions.recoverFromDeletedBoard(),
      }),
    );
    this.disposables.add(
      this.store.onDidChange(async (event) => {
        const surface = this.surface;
        if (event.kind !== 'adopted' || !surface || event.board?.id !== surface.id) return;
        // The surface took the board in place: new panes list themselves, the others keep what they show.
        if (event.whole || event.name) await this.panel.renderIfOpen();
      }),
    );
    this.disposables.add(onBoardWindowFailed((text) => showToast(String(text ?? ''), 'error')));
  }

  // ---- preview ----

  togglePreview() {
    this.previewEnabled = !this.previewEnabled;
    document.getElementById('app')?.classList.toggle('preview-on', this.previewEnabled);
    this.topBar.setPreviewOn(this.previewEnabled);
    if (this.previewEnabled) this.previewActiveSelection();
    else this.preview.clear();
  }

  previewActiveSelection() {
    if (!this.previewEnabled || !this.surface) return;
    const entry = this.activePane?.selectedEntries?.[0];
    if (!entry) {
      this.preview.clear();
      return;
    }
    this.preview.show(entry.path, entry.is_dir, entry.name);
  }

  /**
   * A picked search hit, shown in the active tile; a smart or fence tile whose list does not hold it hands it
   * to a new folder tile on its folder, so that a pick never shows nothing.
   */
  async showSearchPick({ path, select }) {
    const surface = this.surface;
    if (!surface) return;
    surface.setActive(surface.activeTileId);
    const pane = this.activePane;
    if (!pane || (await pane.revealPath(path, select)) || !pane.isVirtual || surface !== this.surface) return;
    const tile = surface.pane(surface.addTile(path));
    await tile?.revealPath(path, select);
  }

  // ---- keys ----

  onKey(event) {
    if (keyName(event) === 'Escape' && this.search?.isOpen) {
      this.search.close();
      return;
    }
    const surface = this.surface;
    // The search overlay and the board panel stand over the tiles: what is pressed while one is open is not
    // aimed at the tile behind it.
    const popupOpen = Boolean(this.search?.isOpen || this.panel?.isOpen);
    if (!surface || !keyReachesActiveTile(event, { tile: this.activePane?.id, popupOpen })) return;
    const action = boardKeyAction(namedKey(event), { search: true });
    if (action?.kind === 'activate') {
      const pane = surface.visiblePanes[action.index];
      if (pane) {
        event.preventDefault();
        surface.setActive(pane.id);
      }
      return;
    }
    if (action?.kind === 'closeTile') {
      const id = surface.activeTileId;
      if (id && surface.pane(id)) {
        event.preventDefault();
        surface.requestCloseTile(id);
      }
      return;
    }
    if (action?.kind === 'search') {
      event.preventDefault();
      const pane = this.activePane;
      if (pane) {
        const scope = searchScope(pane);
        this.search.open(scope.root ?? '', scope.reason);
      }
      return;
    }
    this.activePane?.handleKey(event);
  }

  dispose() {
    this.disposables.dispose();
  }
}
