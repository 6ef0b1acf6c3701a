// The main window's work on its boards: saving the shown board, switching to another, the board panel's
// actions and the recovery when the shown board is deleted elsewhere. Every step that waits checks
// afterwards that the surface still shows the board it started with, so a late answer never touches the
// board that came after it.
//
// host: {boardClient, toast(text, kind), prompt(options), confirm(options)}.
// options: {store: the shown board's BoardStore, surfaceOf(): the BoardSurface, panel: the BoardPanel,
//           afterShow(surface): lays a freshly shown board out and loads its panes}.
import { makeBoardId, normalizeBoard } from '../model/boardModel.js';
import { boardSavedAs, overwritePatch, overwriteQuestion, proposedBoardName, typedName } from './model/panelModel.js';

export const ACTION_TEXTS = Object.freeze({
  switched: '已切换画板：',
  shownDeleted: '当前画板已被删除',
  saveTitle: '保存画板',
  saveLabel: '为当前画板的布局与各格子目录命名',
  save: '保存',
  saved: '已保存画板',
  renameTitle: '重命名画板',
  renameLabel: '输入新的名称',
  renameFailed: '无法重命名：',
  overwriteTitle: '覆盖画板',
  overwrite: '覆盖',
  overwriteFailed: '无法覆盖画板：',
  overwritten: '已覆盖画板：',
  deleted: '已删除画板',
  windowFailed: '无法打开独立窗口：',
});

const PERSIST_FAILURE_TEXT = 'Failed to persist board';
const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

export class BoardActions {
  constructor(host, options) {
    this.host = host;
    this.store = options.store;
    this.surfaceOf = options.surfaceOf;
    this.panel = options.panel ?? null;
    this.afterShow = options.afterShow ?? (async () => {});
  }

  get surface() {
    return this.surfaceOf();
  }

  shows(id) {
    return this.surface?.id === id;
  }

  /** The surface's onBoardChange: the patch through the store, then the saved board becomes current. */
  async persist(snapshot, pending) {
    try {
      const answered = await this.store.save(snapshot, pending);
      if (answered !== null && this.shows(snapshot.id) && this.store.id === snapshot.id) {
        this.surface.markSaved(this.store.revision);
      }
      if (this.shows(snapshot.id)) await this.host.boardClient.setCurrent(snapshot.id);
      return answered;
    } catch (error) {
      console.error(PERSIST_FAILURE_TEXT, error);
      return null;
    }
  }

  // A snapshot syncs the tabs into the surface's board and stamps it with the time; the stamp is the
  // revision of a save, so a copy taken for another board must leave the shown board's revision alone.
  copyOfShown() {
    const surface = this.surface;
    const revision = surface.updatedMs;
    const snapshot = surface.snapshot();
    surface.markSaved(revision);
    return snapshot;
  }

  async openBoard(id) {
    let board;
    try {
      board = normalizeBoard(await this.host.boardClient.load(id));
    } catch (error) {
      console.warn('failed to load the board to switch to', error);
      return false;
    }
    const surface = this.surface;
    if (!surface) return false;
    this.panel?.hide();
    // The waiting save of the old board leaves with its own snapshot, before the store shows the new one.
    const flushed = surface.replaceBoard(board);
    this.store.show(board);
    Promise.resolve(flushed).catch(() => {});
    await this.afterShow(surface);
    try {
      await this.host.boardClient.setCurrent(id);
    } catch (error) {
      console.warn('failed to make the board current', error);
      return false;
    }
    this.host.toast(ACTION_TEXTS.switched + board.name, 'info');
    return true;
  }

  /** The shown board was deleted elsewhere: what waited to be saved of it goes with it. */
  async recoverFromDeletedBoard() {
    const surface = this.surface;
    surface?.dropPending('content');
    surface?.dropPending('layout');
    let list = [];
    try {
      list = await this.host.boardClient.list();
    } catch (error) {
      console.warn('failed to list the boards after a deletion', error);
    }
    const first = Array.isArray(list) ? list.find((entry) => typeof entry?.id === 'string') : null;
    if (!first) {
      this.host.toast(ACTION_TEXTS.shownDeleted, 'error');
      return;
    }
    await this.openBoard(first.id);
  }

  async saveCurrentAsBoard() {
    if (!this.surface) return;
    let list;
    try {
      list = await this.host.boardClient.list();
    } catch (error) {
      console.warn('failed to count the boards', error);
      return;
    }
    const name = typedName(
      await this.host.prompt({
        title: ACTION_TEXTS.saveTitle,
        label: ACTION_TEXTS.saveLabel,
        initial: proposedBoardName(Array.isArray(list) ? list.length : 0),
        confirmText: ACTION_TEXTS.save,
      }),
    );
    if (!name || !this.surface) return;
    const board = boardSavedAs(this.copyOfShown(), { id: makeBoardId(), name, now: Date.now() });
    try {
      await this.host.boardClient.save(board);
    } catch (error) {
      console.warn('failed to save the board as a new one', error);
      return;
    }
    this.panel?.renderIfOpen();
    this.host.toast(ACTION_TEXTS.saved, 'info');
  }

  async renameBoard(id) {
    let board;
    try {
      board = normalizeBoard(await this.host.boardClient.load(id));
    } catch (error) {
      console.warn('failed to load the board to rename', error);
      return;
    }
    const name = typedName(
      await this.host.prompt({
        title: ACTION_TEXTS.renameTitle,
        label: ACTION_TEXTS.renameLabel,
        initial: board.name,
        confirmText: ACTION_TEXTS.save,
      }),
    );
    if (!name) return;
    const shown = this.shows(id) && this.store.id === id;
    const before = shown ? this.surface.name : null;
    try {
      if (shown) {
        // Named before the patch goes out: a save of the surface sent meanwhile carries the new name too.
        this.surface.setName(name, false);
        await this.store.rename(name);
        if (this.shows(id)) this.surface.markSaved(this.store.revision);
      } else {
        await this.host.boardClient.patch(id, { rev: Date.now(), name });
      }
    } catch (error) {
      if (shown && this.shows(id) && this.surface.name === name) this.surface.setName(before, false);
      this.host.toast(ACTION_TEXTS.renameFailed + errorText(error), 'error');
      return;
    }
    this.panel?.renderIfOpen();
  }

  async overwriteBoard(id, name) {
    if (!this.surface || this.shows(id)) return;
    const confirmed = await this.host.confirm({
      title: ACTION_TEXTS.overwriteTitle,
      message: overwriteQuestion(name),
      confirmText: ACTION_TEXTS.overwrite,
      danger: true,
    });
    if (!confirmed || !this.surface || this.shows(id)) return;
    let target;
    try {
      target = normalizeBoard(await this.host.boardClient.load(id));
    } catch (error) {
      console.warn('failed to load the board to overwrite', error);
      return;
    }
    const patch = overwritePatch(this.copyOfShown(), target.name, Date.now());
    try {
      await this.host.boardClient.patch(id, patch);
    } catch (error) {
      this.host.toast(ACTION_TEXTS.overwriteFailed + errorText(error), 'error');
      return;
    }
    this.panel?.renderIfOpen();
    this.host.toast(ACTION_TEXTS.overwritten + name, 'info');
  }

  async deleteBoard(id) {
    if (this.shows(id)) return;
    try {
      await this.host.boardClient.remove(id);
    } catch (error) {
      console.warn('failed to delete the board', error);
      return;
    }
    this.panel?.renderIfOpen();
    this.host.toast(ACTION_TEXTS.deleted, 'info');
  }

  async openInWindow(id) {
    try {
      await this.host.boardClient.openWindow(id);
    } catch (error) {
      this.host.toast(ACTION_TEXTS.windowFailed + errorText(error), 'error');
    }
  }
}
