// A board window: the board its address names in a surface of the view "board", saved with patches of
// that view and kept in step with the other windows. It tells the host it came up on every path that ends
// with a page, the error pages too, so that the host's watchdog keeps the window. Once the board is
// deleted the page sends nothing more: a save still waiting must not bring the board back.
import { DisposableStore, addDisposableListener, toDisposable } from '../kit/lifecycle.js';
import { el } from '../kit/domKit.js';
import { showToast } from '../kit/dialogs.js';
import { keyReachesActiveTile, watchPointerFocus } from '../kit/keyGuards.js';
import { namedKey } from '../kit/keyNames.js';
import { bindTitleBarDrag, createResizeHandles, createWindowButtons } from '../kit/windowChrome.js';
import { getCurrentWindow } from '../framework/window.js';
import { boardClient, notifyBoardWindowReady, onBoardChanged } from '../host/boardsApi.js';
import { ipc, isBrowserMode } from '../host/ipcClient.js';
import { TransferCenter } from '../app/transfers/transferCenter.js';
import { desktopRootsOf, moveTileToDesktop } from '../app/main/desktopLayer.js';
import { BoardStore } from '../boards/boardStore.js';
import { isBoardDocument, normalizeBoard } from '../boards/model/boardModel.js';
import { BoardSurface } from '../boards/surface/BoardSurface.js';
import { adoptIntoSurface } from '../boards/surface/boardStoreLink.js';
import { boardIdFromQuery, boardKeyAction } from '../boards/panel/model/boardKeys.js';
import { LiveRefresh } from '../files/pane/liveRefresh.js';
import { createPaneActions } from '../files/actions/paneActions.js';
import { connectNativeDragDrop } from '../shell/dragDrop.js';

export const BOARD_WINDOW_TEXTS = Object.freeze({
  mark: '▦',
  hint: '独立画板窗口 · 格子可自由拖拽，拖到边缘可吸附',
  noBoard: '这个窗口没有指定画板',
  missing: '画板不存在或已被删除',
  deleted: '该画板已被删除',
  emptyHint: '这块画板可能已经被删除；可以关掉这个窗口。',
  close: '关闭窗口',
});

const RESIZE_SETTLE_MS = 150;
const PRUNE_KEEP = 800;
const SAVE_FAILURE_TEXT = 'failed to save board';
const OWN_CONTEXT_MENU = "input, textarea, [contenteditable=''], [contenteditable='true']";

function pageWindow() {
  try {
    return getCurrentWindow();
  } catch {
    return null;
  }
}

export class BoardWindowPage {
  constructor(root, win) {
    this.root = root;
    this.win = win;
    this.disposables = new DisposableStore();
    this.chrome = this.disposables.add(new DisposableStore());
    this.transferCenter = this.disposables.add(new TransferCenter());
    this.id = null;
    this.store = null;
    this.surface = null;
    this.closed = false;
    this.nameElement = null;
    this.resizeTimer = null;
  }

  async start(search) {
    this.root.replaceChildren();
    this.id = boardIdFromQuery(search);
    if (!this.id) {
      this.showError(BOARD_WINDOW_TEXTS.noBoard);
      notifyBoardWindowReady();
      return;
    }
    let board;
    try {
      const raw = await boardClient.load(this.id);
      // A file that holds another JSON value is no board: normalising it would make a new one.
      if (!isBoardDocument(raw)) throw new Error(`board ${this.id} is not a JSON object`);
      board = normalizeBoard(raw);
    } catch (error) {
      console.error('failed to load board', error);
      this.showError(BOARD_WINDOW_TEXTS.missing);
      notifyBoardWindowReady();
      return;
    }
    const workspace = this.buildPage(board.name);
    notifyBoardWindowReady();
    const desktopRoots = await desktopRootsOf(() => ipc.knownDirs());
    this.store = this.disposables.add(
      new BoardStore({ boardClient, onBoardChanged }, { view: 'board', board }),
    );
    this.surface = new BoardSurface(this.surfaceHost(desktopRoots), {
      board: this.store.board,
      paneOptions: { createActions: createPaneActions() },
    });
    this.disposables.add(toDisposable(() => this.surface?.dispose()));
    workspace.append(this.surface.root);
    // Saves elsewhere are followed from the first moment the surface exists: one the store took without
    // it would be overwritten by the surface's next save.
    this.listen();
    this.surface.layoutInitial();
    await this.surface.reloadAll();
    this.surface?.activePane?.onActivated();
    ipc.pruneThumbnails(PRUNE_KEEP).catch(() => {});
  }

  get activePane() {
    return this.closed ? null : (this.surface?.activePane ?? null);
  }

  // ---- the page ----

  topBar(name) {
    // In a browser tab the browser's own window has these buttons; the page's would act on nothing the user sees.
    const ownWindow = isBrowserMode() ? null : this.win;
    const buttons = ownWindow ? this.chrome.add(createWindowButtons(ownWindow)) : null;
    const brand =
      name === undefined
        ? el('div.brand', {}, el('span.brand-mark', {}, BOARD_WINDOW_TEXTS.mark))
        : el('div.brand', {}, [
            el('span.brand-mark', {}, BOARD_WINDOW_TEXTS.mark),
            (this.nameElement = el('span.boardhost-name', {}, name)),
            el('span.boardhost-hint', {}, BOARD_WINDOW_TEXTS.hint),
          ]);
    const bar = el('div.topbar.boardhost-bar', {}, [brand, buttons?.element]);
    this.chrome.add(bindTitleBarDrag(bar, ownWindow));
    return bar;
  }

  buildPage(name) {
    this.chrome.clear();
    const workspace = el('div.workspace.boardhost-workspace');
    this.root.replaceChildren(
      this.topBar(name),
      el('div.work-area', {}, workspace),
      this.transferCenter.build(),
      createResizeHandles(isBrowserMode() ? null : this.win),
    );
    return workspace;
  }

  showError(message) {
    this.chrome.clear();
    this.nameElement = null;
    const close = el('button.top-btn', { type: 'button', onclick: () => this.closeWindow() }, BOARD_WINDOW_TEXTS.close);
    this.root.replaceChildren(
      this.topBar(undefined),
      el('div.work-area', {}, [
        el('div.workspace.boardhost-workspace', {}, [
          el('div.boardhost-empty', {}, [
            el('div.boardhost-empty-title', {}, message),
            el('div.boardhost-empty-hint', {}, BOARD_WINDOW_TEXTS.emptyHint),
            close,
          ]),
        ]),
      ]),
      this.transferCenter.build(),
      createResizeHandles(isBrowserMode() ? null : this.win),
    );
  }

  closeWindow() {
    Promise.resolve()
      .then(() => this.win?.close())
      .catch(() => {})
      // In a browser the window is the tab the main page opened, which only the page itself can close.
      .then(() => {
        if (isBrowserMode()) window.close();
      });
  }

  // ---- the surface ----

  surfaceHost(desktopRoots) {
    return {
      view: 'board',
      desktopRoots,
      watch: () => this.live?.syncWatch(),
      onActiveChange: () => {
        this.live?.activeChanged();
        this.activePane?.onActivated();
      },
      onBoardChange: (snapshot, pending) => this.save(snapshot, pending),
      onMoveToDesktop: (tileId) =>
        moveTileToDesktop({ boardClient, toast: showToast }, this.id, tileId),
    };
  }

  async save(snapshot, pending) {
    if (this.closed) return null;
    try {
      const answered = await this.store.save(snapshot, pending);
      if (answered !== null && !this.closed && this.surface?.id === snapshot.id) this.surface.markSaved(this.store.revision);
      return answered;
    } catch (error) {
      console.error(SAVE_FAILURE_TEXT, error);
      return null;
    }
  }

  listen() {
    this.disposables.add(
      adoptIntoSurface(this.store, () => (this.closed ? null : this.surface), {
        onDeleted: () => this.boardDeleted(),
      }),
    );
    this.disposables.add(
      this.store.onDidChange((event) => {
        const surface = this.surface;
        if (this.closed || event.kind !== 'adopted' || !surface || event.board?.id !== surface.id) return;
        // The surface took the board in place: new panes list themselves, the others keep what they show.
        if ((event.whole || event.name) && this.nameElement) this.nameElement.textContent = surface.name;
      }),
    );
    this.disposables.add(addDisposableListener(window, 'keydown', (event) => this.onKey(event)));
    this.disposables.add(watchPointerFocus(window));
    this.disposables.add(
      addDisposableListener(window, 'contextmenu', (event) => {
        if (!event.target?.closest?.(OWN_CONTEXT_MENU)) event.preventDefault();
      }),
    );
    this.disposables.add(
      addDisposableListener(window, 'resize', () => {
        if (this.closed || !this.surface) return;
        this.surface.resizeAll();
        clearTimeout(this.resizeTimer);
        this.resizeTimer = setTimeout(() => {
          this.resizeTimer = null;
          if (!this.closed) this.surface?.layoutInitial();
        }, RESIZE_SETTLE_MS);
      }),
    );
    this.disposables.add(toDisposable(() => clearTimeout(this.resizeTimer)));
    this.disposables.add(addDisposableListener(window, 'pagehide', () => this.closed || this.surface?.flushSave()));
    this.live = this.disposables.add(
      new LiveRefresh({ activePane: () => this.activePane, views: () => (this.closed ? [] : (this.surface?.visiblePanes ?? [])) }),
    );
    this.live.syncWatch();
    try {
      this.disposables.add(connectNativeDragDrop());
    } catch (error) {
      console.error('external drag unavailable', error);
    }
  }

  // The waiting save is dropped before the surface goes: disposing it would otherwise send that save.
  boardDeleted() {
    if (this.closed) return;
    this.closed = true;
    const surface = this.surface;
    this.surface = null;
    if (surface) {
      surface.dropPending('content');
      surface.dropPending('layout');
      surface.dispose();
    }
    this.store?.dispose();
    this.showError(BOARD_WINDOW_TEXTS.deleted);
  }

  onKey(event) {
    const surface = this.surface;
    if (this.closed || !surface || !keyReachesActiveTile(event, { tile: surface.activePane?.id })) return;
    const action = boardKeyAction(namedKey(event));
    if (action?.kind === 'closeTile') {
      event.preventDefault();
      if (surface.activeTileId) surface.requestCloseTile(surface.activeTileId);
      return;
    }
    if (action?.kind === 'activate') {
      const pane = surface.visiblePanes[action.index];
      if (pane) {
        event.preventDefault();
        surface.setActive(pane.id);
      }
      return;
    }
    this.activePane?.handleKey(event);
  }

  dispose() {
    this.disposables.dispose();
  }
}

export async function runBoardWindow() {
  const root = document.getElementById('app');
  if (!root) return;
  await new BoardWindowPage(root, pageWindow()).start(window.location.search);
}
