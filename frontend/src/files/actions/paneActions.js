// The file actions of one tile pane: its menus (the shell's first, the pane's own where the shell shows
// none), new items, rename, copy, cut and paste through the transfer queue, delete with recovery, undo and
// redo, Properties and the terminal. The pane calls these through its PaneActions; its owner makes them with
// `createPaneActions(options)`.
//
// This PC lists the roots ("/", home, mounts): they can be opened and copied from, never cut, renamed or
// deleted, and nothing can be created or pasted among them.
import { localStore } from '../../store/localSettings.js';
import { ipc, isBrowserMode, onTransferUpdate } from '../../host/ipcClient.js';
import { showContextMenu } from '../../kit/contextMenu.js';
import { confirmDialog, showToast } from '../../kit/dialogs.js';
import { DisposableStore, toDisposable } from '../../kit/lifecycle.js';
import {
  deleteReport,
  opLabel,
  pasteSources,
  permanentDeleteMessage,
  placedInFolder,
  renameRefusal,
} from '../model/fileActionRules.js';
import { backgroundCustomMenu, parseBackgroundAction } from '../model/paneMenuModel.js';
import { joinPath, parentPath } from '../model/pathUtils.js';
import { undoStack as pageUndoStack } from '../model/undoStack.js';
import { clearClipboardRecord, pasteSource, probeClipboard, setClipboardRecord } from './clipboardRecord.js';
import { deleteWithRecovery } from './deleteWithRecovery.js';
import { backgroundMenuItems, entryMenuItems, newMenuItems } from './paneMenus.js';
import { waitForTransfer } from './transferTracker.js';
import { copyEntry, moveEntry, newItemEntry, renameEntry } from './undoEntries.js';

export const SHELL_RELOAD_MS = 250;
export const TRANSFER_RELOAD_MS = 600;
export const NEW_MENU_OFFSET = 20;

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

/** The mouse position in physical screen pixels, where the shell opens its menus. */
function screenPoint(event) {
  const ratio = globalThis.devicePixelRatio || 1;
  return { x: Math.round((event?.screenX ?? 0) * ratio), y: Math.round((event?.screenY ?? 0) * ratio) };
}

export class PaneFileActions {
  /**
   * @param {import('../pane/TilePane.js').TilePane} pane
   * @param {{api?: object, store?: object, undoStack?: object, subscribeTransfers?: Function,
   *          transferWait?: object}} [options]
   */
  constructor(pane, options = {}) {
    this.pane = pane;
    this.api = options.api ?? pane.api ?? ipc;
    this.store = options.store ?? pane.store ?? localStore;
    this.undoStack = options.undoStack ?? pageUndoStack;
    this.wait = { subscribe: options.subscribeTransfers ?? onTransferUpdate, ...(options.transferWait ?? {}) };
    this.disposables = new DisposableStore();
    this.menu = null;
    this.disposables.add(toDisposable(() => this.menu?.dispose()));
  }

  get thisPc() {
    return !this.pane.isVirtual && !this.pane.path;
  }

  /** Cut, rename, delete, create and paste work here; copy and open work everywhere. */
  get changesFiles() {
    return !this.pane.isVirtual && !this.thisPc;
  }

  selectedPaths() {
    return this.pane.selectedEntries.map((entry) => entry.path);
  }

  openMenu(x, y, items) {
    this.menu = showContextMenu(x, y, items);
  }

  scheduleReload(ms) {
    this.pane.scheduleReload(ms);
  }

  // ---- the entry menu ----

  async onRowContext(event) {
    const pane = this.pane;
    if (pane.isFence) {
      this.showEntryMenu(event);
      return;
    }
    const { x, y } = screenPoint(event);
    let answer = null;
    try {
      answer = await this.api.shellMenuItems(this.selectedPaths(), x, y, Boolean(event.shiftKey));
    } catch {
      answer = null;
    }
    if (pane.destroyed) return;
    if (answer?.custom === 'rename') pane.startRename();
    else if (answer?.custom === 'delete') this.deleteSelection(false);
    else if (answer?.shown) {
      if (answer.invoked && answer.mutating) this.scheduleReload(SHELL_RELOAD_MS);
    } else this.showEntryMenu(event);
  }

  showEntryMenu(event) {
    const pane = this.pane;
    const selected = pane.selectedEntries;
    const state = {
      fence: pane.isFence,
      virtual: pane.isVirtual,
      thisPc: this.thisPc,
      selected: selected.length,
      canRename: selected.length === 1 && this.changesFiles,
    };
    this.openMenu(
      event.clientX,
      event.clientY,
      entryMenuItems(state, {
        open: () => selected.forEach((entry) => pane.activateEntry(entry)),
        fenceRemove: () => pane.host.onFenceRemove?.(selected.map((entry) => entry.path)),
        copy: () => this.copySelection(false),
        cut: () => this.copySelection(true),
        rename: () => pane.startRename(),
        trash: () => this.deleteSelection(false),
        erase: () => this.deleteSelection(true),
        properties: () => this.showPropertiesForSelection(),
      }),
    );
  }

  // ---- the background menu ----

  menuState(canPaste) {
    const pane = this.pane;
    const stack = this.undoStack;
    return {
      undoLabel: stack.topLabel(),
      redoLabel: stack.redoLabel(),
      canUndo: stack.canUndo(),
      canRedo: stack.canRedo(),
      view: pane.currentView,
      sortKey: pane.sortKey,
      sortAsc: pane.sortAsc,
      groupKey: pane.groupKey,
      groupAsc: pane.groupAsc,
      canPaste,
      browserMode: isBrowserMode(),
    };
  }

  backgroundCustomMenu(canPaste) {
    return backgroundCustomMenu(this.menuState(canPaste));
  }

  probeClipboard() {
    return probeClipboard(this.api, this.store);
  }

  async onListBackgroundContext(event) {
    const pane = this.pane;
    if (pane.isVirtual) return;
    if (this.thisPc) {
      this.showNewMenu(event);
      return;
    }
    const canPaste = await this.probeClipboard();
    const { x, y } = screenPoint(event);
    let answer = null;
    try {
      answer = await this.api.shellMenuBackground(pane.path, x, y, this.backgroundCustomMenu(canPaste));
    } catch {
      answer = null;
    }
    if (pane.destroyed) return;
    if (answer?.custom) this.runBackgroundAction(answer.custom);
    else if (answer?.shown) {
      if (answer.mutating) this.scheduleReload(SHELL_RELOAD_MS);
    } else this.showBackgroundHtmlMenu(event, canPaste);
  }

  showBackgroundHtmlMenu(event, canPaste) {
    this.openMenu(
      event.clientX,
      event.clientY,
      backgroundMenuItems(this.menuState(canPaste), {
        newFolder: () => this.createNew(true),
        newFile: () => this.createNew(false),
        undo: () => this.undo(),
        redo: () => this.redo(),
        choose: (id) => this.runBackgroundAction(id),
        refresh: () => this.pane.reloadAnew(),
        paste: () => this.paste(),
        terminal: () => this.openTerminal(),
      }),
    );
  }

  runBackgroundAction(id) {
    const pane = this.pane;
    const action = parseBackgroundAction(id);
    switch (action?.kind) {
      case 'undo':
        return this.undo();
      case 'redo':
        return this.redo();
      case 'view':
        return pane.setViewMode(action.mode);
      case 'sort':
        return pane.setSort(action.key);
      case 'sortOrder':
        return pane.setSortOrder(action.asc);
      case 'group':
        return pane.setGroup(action.key);
      case 'groupOrder':
        return pane.setGroupOrder(action.asc);
      case 'refresh':
        return pane.reloadAnew();
      case 'paste':
        return this.paste();
      case 'terminal':
        return this.openTerminal();
      case 'newFolder':
        return this.createNew(true);
      case 'newFile':
        return this.createNew(false);
      default:
        return undefined;
    }
  }

  async openTerminal() {
    try {
      await this.api.openTerminal(this.pane.path);
    } catch (error) {
      showToast(errorText(error), 'error');
    }
  }

  // ---- new items and rename ----

  showNewMenu(event) {
    if (this.thisPc) {
      showToast('此电脑下不能新建', 'error');
      return;
    }
    if (this.pane.isVirtual) return;
    this.pane.activate();
    this.openMenu(
      event?.clientX ?? 0,
      (event?.clientY ?? 0) + NEW_MENU_OFFSET,
      newMenuItems({ newFolder: () => this.createNew(true), newFile: () => this.createNew(false) }),
    );
  }

  async createNew(folder) {
    const pane = this.pane;
    if (pane.isVirtual) return;
    if (this.thisPc) {
      showToast('此电脑下不能新建', 'error');
      return;
    }
    try {
      const target = joinPath(pane.path, folder ? '新建文件夹' : '新建文本.txt');
      const created = await (folder ? this.api.newFolder(target) : this.api.newFile(target));
      this.undoStack.push(newItemEntry(this.api, created, folder));
      const shown = await pane.reload([created]);
      if (!shown || pane.destroyed) return;
      pane.viewport.focus({ preventScroll: true });
      pane.startRename();
    } catch (error) {
      showToast(errorText(error), 'error');
    }
  }

  /** The pane's rename field ended with a new, non-empty name for `path`. */
  async commitRename(path, text) {
    const pane = this.pane;
    if (!this.changesFiles) return;
    const refusal = renameRefusal(text);
    if (refusal) {
      showToast(refusal, 'error');
      return;
    }
    const newPath = joinPath(parentPath(path), text);
    try {
      await this.api.renamePath(path, newPath);
      this.undoStack.push(renameEntry(this.api, path, newPath));
      pane.reload([newPath]);
    } catch (error) {
      showToast(errorText(error), 'error');
      pane.reload();
    }
  }

  // ---- clipboard and paste ----

  async copySelection(cut) {
    const pane = this.pane;
    if (cut && !this.changesFiles) return;
    const paths = this.selectedPaths();
    if (!paths.length) return;
    setClipboardRecord(this.store, paths, cut);
    pane.renderChrome();
    try {
      await this.api.clipboardSetFiles(paths, Boolean(cut));
    } catch (error) {
      showToast(`系统剪贴板写入失败，仅应用内可用：${errorText(error)}`, 'error');
    }
  }

  async paste() {
    const pane = this.pane;
    if (!this.changesFiles) return;
    const folder = pane.path;
    const source = await pasteSource(this.api, this.store);
    if (!source) return;
    const { sources, intoItself } = pasteSources(source.paths, folder, source.cut);
    if (intoItself) {
      showToast('不能粘贴到自身', 'error');
      return;
    }
    if (!sources.length) return;
    const op = source.cut ? 'move' : 'copy';
    try {
      const id = await this.api.transferEnqueue(sources, folder, op, 'rename');
      this.trackTransfer(id);
      if (source.cut) {
        clearClipboardRecord(this.store);
        pane.renderChrome();
        this.api.clipboardSetFiles(sources, false).catch(() => {});
      }
      showToast(source.cut ? '已加入移动队列' : '已加入复制队列');
      this.scheduleReload(TRANSFER_RELOAD_MS);
    } catch (error) {
      showToast(errorText(error), 'error');
    }
  }

  /**
   * Follows a job of the transfer queue; when it ends "done" with results, pushes its undo entry and calls
   * `callback` with the results. Resolves once the job has been followed to its end.
   */
  async trackTransfer(jobId, callback) {
    const job = await waitForTransfer(this.api, jobId, this.wait);
    if (!job || job.status !== 'done' || !Array.isArray(job.results) || !job.results.length) return;
    const entry = job.op === 'move' ? moveEntry(this.api, job, this.wait) : copyEntry(this.api, job, this.wait);
    this.undoStack.push(entry);
    callback?.(job.results);
  }

  opLabel(op, results) {
    return opLabel(op, results);
  }

  // ---- delete ----

  async deleteSelection(permanent) {
    const pane = this.pane;
    if (!this.changesFiles) return;
    const paths = this.selectedPaths();
    if (!paths.length) return;
    if (permanent && !(await this.confirmPermanentDelete(paths))) return;
    const endDelete = this.undoStack.beginDelete();
    try {
      const { succeeded, failed } = await this.deleteWithRecovery(paths, permanent);
      endDelete(succeeded.length > 0);
      pane.clearSelection();
      pane.reload();
      const report = deleteReport(Boolean(permanent), succeeded, failed);
      if (report) showToast(report.message, report.kind);
    } catch (error) {
      endDelete(false);
      showToast(errorText(error), 'error');
      pane.reload();
    }
  }

  confirmPermanentDelete(paths) {
    return confirmDialog({
      title: '永久删除？',
      message: permanentDeleteMessage(paths),
      confirmText: '永久删除',
      cancelText: '取消',
      danger: true,
    });
  }

  deleteWithRecovery(paths, permanent) {
    return deleteWithRecovery(this.api, paths, Boolean(permanent));
  }

  // ---- undo, redo, Properties ----

  async undo() {
    await this.replay(this.undoStack.canUndo(), () => this.undoStack.undoPlacing(), '已撤销：', '撤销失败：');
  }

  async redo() {
    await this.replay(this.undoStack.canRedo(), () => this.undoStack.redoPlacing(), '已重做：', '重做失败：');
  }

  // What the undo or redo left in this pane's folder is selected, as the action itself selected what it made,
  // so that a Delete or F2 right after acts on it; with nothing left here the listed selection stays.
  async replay(possible, run, done, failed) {
    if (!possible) return;
    let placed = [];
    try {
      const answer = await run();
      // An earlier press took the last entry meanwhile: this one finds an empty stack and does nothing.
      if (answer === null) return;
      placed = answer.placed;
      showToast(`${done}${answer.label}`);
    } catch (error) {
      showToast(`${failed}${errorText(error)}`, 'error');
    }
    this.pane.reload(this.changesFiles ? placedInFolder(placed, this.pane.path) : []);
  }

  async showPropertiesForSelection() {
    const paths = this.selectedPaths();
    if (!paths.length) return;
    try {
      await this.api.showProperties(paths);
    } catch (error) {
      showToast(errorText(error), 'error');
    }
  }

  dispose() {
    this.disposables.dispose();
  }
}

/** The owner's `createActions` hook: one PaneFileActions per pane, all sharing `options`. */
export function createPaneActions(options = {}) {
  return (pane) => new PaneFileActions(pane, options);
}
