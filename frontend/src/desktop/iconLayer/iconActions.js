// The file actions of the desktop icon layer: copy, cut and paste through the system clipboard with the
// paste followed to its end, new folders and text files, delete to the trash or for good, rename in place,
// and undo through the page's one undo stack, which the tile panes share.
import { iconKey } from '../../boards/model/iconKey.js';
import { copyEntry, moveEntry, newItemEntry } from '../../files/actions/undoEntries.js';
import { waitForTransfer } from '../../files/actions/transferTracker.js';
import { renameRefusal } from '../../files/model/fileActionRules.js';
import { baseName, joinPath, parentPath } from '../../files/model/pathUtils.js';
import { undoStack as pageUndoStack } from '../../files/model/undoStack.js';
import { ipc, onTransferUpdate } from '../../host/ipcClient.js';
import { confirmDialog } from '../../kit/dialogs.js';
import { el } from '../../kit/domKit.js';
import { addDisposableListener, DisposableStore, disposableTimeout, toDisposable } from '../../kit/lifecycle.js';
import {
  NEW_FOLDER_NAME,
  NEW_TEXT_FILE_NAME,
  clipboardNotice,
  deleteConfirmation,
  deleteFailureNotice,
  desktopPasteSources,
  newItemUndoLabel,
  pasteUndoLabel,
  renameTarget,
  renameUndoLabel,
} from '../model/iconMenus.js';
import { keyName } from '../../kit/keyNames.js';

export const PASTE_REFRESH_MS = 800;

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

// The layer's entries carry only an undo: a redo from the desktop is not among its actions.
const undoOnly = (label, undo) => ({ label, undo });

const stopHere = (event) => event.stopPropagation();

export class IconActions {
  /**
   * @param {object} layer  the DesktopIconLayer
   * @param {{api?: object, undoStack?: object, confirm?: Function, subscribeTransfers?: Function,
   *          transferWait?: object, selectOnly?: (key) => void}} [options]
   */
  constructor(layer, options = {}) {
    this.layer = layer;
    this.api = options.api ?? ipc;
    this.undoStack = options.undoStack ?? pageUndoStack;
    this.confirm = options.confirm ?? confirmDialog;
    this.wait = { subscribe: options.subscribeTransfers ?? onTransferUpdate, ...(options.transferWait ?? {}) };
    this.selectOnly = options.selectOnly ?? ((key) => layer.selectOnly(key));
    this.disposables = new DisposableStore();
    this.rename = null;
    this.disposables.add(toDisposable(() => this.rename?.finish(false)));
  }

  notice(text, kind = 'info') {
    this.layer.host.notice(text, kind);
  }

  later(fn, ms) {
    this.disposables.add(disposableTimeout(fn, ms));
  }

  entryOf(key) {
    return this.layer.entries.find((entry) => iconKey(entry.path) === key) ?? null;
  }

  // ---- what is selected ----

  /** The selected file items' paths, in entry order. */
  selectedFilePaths() {
    const { selection, virtualKeys } = this.layer;
    return this.layer.entries
      .filter((entry) => {
        const key = iconKey(entry.path);
        return selection.has(key) && !virtualKeys.has(key);
      })
      .map((entry) => entry.path);
  }

  /** The selected virtual items' keys, in selection order. */
  selectedVirtualKeys() {
    return [...this.layer.selection].filter((key) => this.layer.virtualKeys.has(key));
  }

  pathOfKey(key) {
    return this.entryOf(key)?.path ?? key;
  }

  // ---- clipboard ----

  async copySelectionToClipboard(cut) {
    const paths = this.selectedFilePaths();
    if (!paths.length) return;
    try {
      await this.api.clipboardSetFiles(paths, Boolean(cut));
      this.notice(clipboardNotice(Boolean(cut), paths.length));
    } catch (error) {
      this.notice(`无法写入系统剪贴板：${errorText(error)}`, 'error');
    }
  }

  async pasteFromClipboard() {
    const root = this.layer.desktopRoot;
    if (!root) {
      this.notice('找不到桌面目录，无法粘贴', 'error');
      return;
    }
    let clip;
    try {
      clip = await this.api.clipboardGetFiles();
    } catch (error) {
      this.notice(`无法读取系统剪贴板：${errorText(error)}`, 'error');
      return;
    }
    const sources = desktopPasteSources(clip?.paths, root);
    if (!sources.length) {
      this.notice('剪贴板里没有可以粘贴到桌面的文件', 'error');
      return;
    }
    const cut = Boolean(clip?.cut);
    let id;
    try {
      id = await this.api.transferEnqueue(sources, root, cut ? 'move' : 'copy', 'rename');
    } catch (error) {
      this.notice(`粘贴失败：${errorText(error)}`, 'error');
      return;
    }
    this.trackTransfer(id);
    // The cut items are on their way: what stays on the clipboard is a copy of them, as after a cut anywhere.
    if (cut) this.api.clipboardSetFiles(sources, false).catch(() => {});
    this.notice(cut ? '正在移动到桌面…' : '正在复制到桌面…');
    this.later(() => this.layer.refresh(), PASTE_REFRESH_MS);
  }

  /** Follows a paste's job to its end; resolves once it has been followed. */
  async trackTransfer(id) {
    const job = await waitForTransfer(this.api, id, this.wait);
    if (!job || this.layer.destroyed) return;
    const results = Array.isArray(job.results) ? job.results : [];
    if (job.status !== 'done' || !results.length) {
      this.notice('粘贴失败：文件没有到达桌面', 'error');
      this.layer.refresh();
      return;
    }
    const reused = job.op === 'move' ? moveEntry(this.api, job, this.wait) : copyEntry(this.api, job, this.wait);
    this.undoStack.push(undoOnly(pasteUndoLabel(job.op, results), reused.undo));
    this.notice(`已粘贴 ${results.length} 项到桌面`);
    this.layer.refresh();
  }

  // ---- new items ----

  async createDesktopItem(folder) {
    const root = this.layer.desktopRoot;
    if (!root) {
      this.notice('找不到桌面目录，无法新建', 'error');
      return;
    }
    let created;
    try {
      const wanted = joinPath(root, folder ? NEW_FOLDER_NAME : NEW_TEXT_FILE_NAME);
      created = await (folder ? this.api.newFolder(wanted) : this.api.newFile(wanted));
    } catch (error) {
      this.notice(`新建失败：${errorText(error)}`, 'error');
      return;
    }
    this.undoStack.push(undoOnly(newItemUndoLabel(folder, created), newItemEntry(this.api, created, folder).undo));
    const key = iconKey(created);
    await this.refreshUntilDrawn(key);
    if (this.layer.destroyed) return;
    this.selectOnly(key);
    this.beginRename(key);
  }

  // A refresh asked for while another runs only queues itself; the new icon is there once one has seen it.
  async refreshUntilDrawn(key, tries = 3) {
    for (let i = 0; i < tries && !this.layer.destroyed; i += 1) {
      await this.layer.refresh(true);
      if (this.layer.iconElement(key)) return;
    }
  }

  // ---- undo ----

  async undoLast() {
    if (!this.undoStack.canUndo()) return;
    try {
      const label = await this.undoStack.undo();
      // An earlier press took the last entry meanwhile: this one does nothing.
      if (label === null) return;
      this.notice(`已撤销：${label}`);
    } catch (error) {
      this.notice(`撤销失败：${errorText(error)}`, 'error');
    }
    this.layer.refresh();
  }

  // ---- delete ----

  async deletePaths(paths, permanent) {
    if (!paths.length) return;
    if (permanent || this.layer.confirmFileDelete) {
      const ask = deleteConfirmation(paths, Boolean(permanent));
      if (!(await this.confirm({ ...ask, cancelText: '取消' }))) return;
    }
    const endDelete = this.undoStack.beginDelete();
    try {
      const result = await (permanent ? this.api.deletePaths(paths) : this.api.trashPaths(paths));
      endDelete(Array.isArray(result?.succeeded) && result.succeeded.length > 0);
      // The host answers what it could not delete instead of rejecting: that is a failure all the same.
      const failure = deleteFailureNotice(result);
      if (failure) this.notice(failure, 'error');
    } catch (error) {
      endDelete(false);
      this.notice(`删除失败：${errorText(error)}`, 'error');
    }
    this.layer.refresh();
  }

  // ---- rename ----

  beginRename(key) {
    const layer = this.layer;
    if (layer.editing || layer.virtualKeys.has(key)) return;
    const icon = layer.iconElement(key);
    const entry = this.entryOf(key);
    const label = icon?.querySelector('.desk-loose-name');
    if (!icon || !entry || !label) return;

    const oldPath = entry.path;
    const oldName = baseName(oldPath);
    const input = el('input.desk-loose-name-input', {
      type: 'text',
      spellcheck: 'false',
      'aria-label': '重命名',
      value: oldName,
    });
    const listeners = new DisposableStore();
    let finished = false;
    const finish = (committed) => {
      if (finished) return;
      finished = true;
      this.rename = null;
      const text = input.value;
      listeners.dispose();
      this.finishRename(key, oldPath, renameTarget(oldName, text, committed), () => input.replaceWith(label));
    };
    listeners.add(
      addDisposableListener(input, 'keydown', (event) => {
        event.stopPropagation();
        if (event.isComposing || event.keyCode === 229) return;
        if (keyName(event) === 'Enter') {
          event.preventDefault();
          finish(true);
        } else if (keyName(event) === 'Escape') {
          event.preventDefault();
          finish(false);
        }
      }),
    );
    for (const type of ['mousedown', 'click', 'dblclick', 'contextmenu']) {
      listeners.add(addDisposableListener(input, type, stopHere));
    }
    listeners.add(addDisposableListener(input, 'blur', () => finish(true)));

    layer.editing = true;
    this.rename = { key, finish };
    label.replaceWith(input);
    input.focus();
    input.select();
  }

  async finishRename(key, oldPath, name, restoreLabel) {
    const layer = this.layer;
    if (name === null) {
      layer.editing = false;
      restoreLabel();
      return;
    }
    // A name with a separator would move the item out of the desktop, and "." or ".." name folders.
    const refusal = renameRefusal(name);
    const newPath = joinPath(parentPath(oldPath), name);
    try {
      if (refusal) throw new Error(refusal);
      await this.api.renamePath(oldPath, newPath);
    } catch (error) {
      layer.editing = false;
      this.notice(`重命名失败：${errorText(error)}`, 'error');
      restoreLabel();
      return;
    }
    const newKey = iconKey(newPath);
    // The listing that names the new path comes with the next refresh; the shell's icon of that name is
    // moved to the stored point by this save already, or a give-back right now would leave it wherever the
    // shell put it.
    this.renameEntry(key, newPath, name);
    this.movePosition(key, newKey);
    if (layer.selection.has(key)) {
      layer.selection = new Set([...layer.selection].map((k) => (k === key ? newKey : k)));
      if (layer.anchor === key) layer.anchor = newKey;
      if (layer.focusKey === key) layer.focusKey = newKey;
    }
    this.undoStack.push(
      undoOnly(renameUndoLabel(name), async () => {
        await this.api.renamePath(newPath, oldPath);
        this.renameEntry(newKey, oldPath, baseName(oldPath));
        this.movePosition(newKey, key);
      }),
    );
    layer.editing = false;
    restoreLabel();
    layer.refresh();
  }

  renameEntry(key, newPath, name) {
    const layer = this.layer;
    layer.entries = layer.entries.map((entry) =>
      iconKey(entry.path) === key ? { ...entry, path: newPath, name } : entry,
    );
  }

  movePosition(fromKey, toKey) {
    const positions = this.layer.positions;
    const point = positions.get(fromKey);
    if (!point) return;
    positions.delete(fromKey);
    positions.set(toKey, point);
    this.layer.savePositions();
  }

  dispose() {
    this.disposables.dispose();
  }
}
