// The desktop icon layer's menus: the shell's own item menus and its desktop menu with the program's items
// merged in, the layer's own menus where the shell shows none, and the view settings those menus change.
import { loadAppSettings, saveAppSettings } from '../../app/settings/appSettings.js';
import { ipc } from '../../host/ipcClient.js';
import { showContextMenu } from '../../kit/contextMenu.js';
import { confirmDialog } from '../../kit/dialogs.js';
import { DisposableStore, disposableTimeout, toDisposable } from '../../kit/lifecycle.js';
import {
  EMPTY_BIN_CONFIRM,
  desktopBackgroundCustomMenu,
  desktopFallbackMenu,
  itemFallbackMenu,
  parseDesktopMenuAction,
  virtualFallbackMenu,
} from '../model/iconMenus.js';
import { isRecycleBinKey } from '../model/iconOrder.js';
import { ICON_SELECTOR, RENAME_INPUT_SELECTOR } from './selection.js';

export const SHELL_REFRESH_MS = 250;

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

/** The mouse position in physical screen pixels, where the shell opens its menus. */
function screenPoint(event) {
  const ratio = globalThis.devicePixelRatio || 1;
  return { x: Math.round((event?.screenX ?? 0) * ratio), y: Math.round((event?.screenY ?? 0) * ratio) };
}

/** The model's menu records as the kit's items: each id runs `choose`. */
function kitItems(records, choose) {
  return records.map((record) => {
    if (record.separator) return { separator: true };
    if (record.submenu) return { label: record.label, submenu: kitItems(record.submenu, choose) };
    return {
      label: record.label,
      checked: Boolean(record.checked),
      disabled: Boolean(record.disabled),
      danger: Boolean(record.danger),
      action: () => choose(record.id),
    };
  });
}

export class IconMenus {
  /**
   * @param {object} layer  the DesktopIconLayer
   * @param {{api?: object, actions: import('./iconActions.js').IconActions, selectOnly: (key) => void,
   *          shellStep: import('./shellStep.js').ShellStep, confirm?: Function, loadSettings?: Function,
   *          saveSettings?: Function}} options
   */
  constructor(layer, options) {
    this.layer = layer;
    this.api = options.api ?? ipc;
    this.actions = options.actions;
    this.selectOnly = options.selectOnly;
    this.shellStep = options.shellStep;
    this.confirm = options.confirm ?? confirmDialog;
    this.loadSettings = options.loadSettings ?? loadAppSettings;
    this.saveSettings = options.saveSettings ?? saveAppSettings;
    this.disposables = new DisposableStore();
    this.menu = null;
    this.disposables.add(toDisposable(() => this.menu?.dispose()));
  }

  notice(text, kind = 'info') {
    this.layer.host.notice(text, kind);
  }

  openMenu(x, y, records, choose) {
    this.menu = showContextMenu(x, y, kitItems(records, choose));
  }

  refreshSoon() {
    this.disposables.add(disposableTimeout(() => this.layer.refresh(), SHELL_REFRESH_MS));
  }

  // What the shell answered: a shell command that changed files asks for a refresh; no menu, the fallback.
  followShellAnswer(answer, fallback) {
    if (this.layer.destroyed) return;
    if (answer?.shown) {
      if (answer.invoked && answer.mutating) this.refreshSoon();
    } else {
      fallback();
    }
  }

  // ---- item menus ----

  async onContextMenu(event) {
    const target = event.target;
    if (target?.closest?.(RENAME_INPUT_SELECTOR)) return;
    event.preventDefault();
    const icon = target?.closest?.(ICON_SELECTOR);
    if (!icon) {
      await this.showDesktopMenu(event);
      return;
    }
    const key = icon.dataset.key;
    if (!this.layer.selection.has(key)) this.selectOnly(key);
    const paths = this.actions.selectedFilePaths();
    const virtualKeys = this.actions.selectedVirtualKeys();
    const { x, y } = screenPoint(event);
    const extended = Boolean(event.shiftKey);
    const clientX = event.clientX;
    const clientY = event.clientY;

    if (!paths.length) {
      if (!virtualKeys.length) return;
      const answer = await this.askShell(virtualKeys.map((k) => this.actions.pathOfKey(k)), x, y, extended);
      if (answer?.custom === 'rename') return;
      this.followShellAnswer(answer, () => this.showVirtualFallbackMenu(clientX, clientY, virtualKeys));
      return;
    }
    const answer = await this.askShell(paths, x, y, extended);
    if (answer?.custom === 'rename') {
      if (this.layer.selection.size === 1) this.actions.beginRename(key);
      return;
    }
    if (answer?.custom === 'delete') {
      if (!this.layer.destroyed) this.actions.deletePaths(paths, false);
      return;
    }
    this.followShellAnswer(answer, () => this.showFallbackMenu(clientX, clientY, key, paths, paths.length === 1));
  }

  async askShell(paths, x, y, extended) {
    try {
      return await this.api.shellMenuItems(paths, x, y, extended);
    } catch {
      return null;
    }
  }

  showFallbackMenu(x, y, key, paths, single) {
    this.openMenu(x, y, itemFallbackMenu(single ? 1 : paths.length), (id) => {
      if (id === 'open') this.layer.host.open(paths[0]);
      else if (id === 'rename') this.actions.beginRename(key);
      else if (id === 'delete') this.actions.deletePaths(paths, false);
      else if (id === 'properties') this.api.showProperties(paths).catch(() => {});
    });
  }

  showVirtualFallbackMenu(x, y, keys) {
    this.openMenu(x, y, virtualFallbackMenu(keys, isRecycleBinKey), (id) => {
      if (id === 'open') keys.forEach((key) => this.layer.host.openShellItem(key));
      else if (id === 'emptyBin') this.emptyRecycleBin();
      else if (id === 'properties') this.showProperties(keys.map((key) => this.actions.pathOfKey(key)));
    });
  }

  async showProperties(paths) {
    try {
      await this.api.showProperties(paths);
    } catch (error) {
      this.notice(errorText(error), 'error');
    }
  }

  async emptyRecycleBin() {
    if (!(await this.confirm({ ...EMPTY_BIN_CONFIRM, cancelText: '取消' }))) return;
    try {
      await this.api.emptyRecycleBin();
      this.notice('已清空回收站');
      this.layer.refresh(true);
    } catch (error) {
      this.notice(`清空回收站失败：${errorText(error)}`, 'error');
    }
  }

  // ---- the desktop background menu ----

  menuState(settings, clip) {
    const layer = this.layer;
    const desktop = settings?.desktop ?? {};
    return {
      iconSize: layer.iconSize,
      autoArrange: desktop.autoArrange ?? layer.autoArrange,
      nativeSnapToGrid: layer.nativeSnapToGrid,
      showDesktopIcons: layer.showDesktopIcons,
      sortBy: desktop.sortBy ?? layer.sortBy,
      sortDescending: desktop.sortDescending ?? layer.sortDescending,
      canPaste: Array.isArray(clip?.paths) && clip.paths.length > 0,
      canUndo: this.actions.undoStack.canUndo(),
      undoLabel: this.actions.undoStack.topLabel(),
    };
  }

  desktopBackgroundCustomMenu(state) {
    return desktopBackgroundCustomMenu(state);
  }

  async showDesktopMenu(event) {
    const layer = this.layer;
    const clientX = event.clientX;
    const clientY = event.clientY;
    const { x, y } = screenPoint(event);
    let state;
    try {
      const [settings, clip] = await Promise.all([
        this.loadSettings(),
        this.api.clipboardGetFiles().catch(() => ({ paths: [], cut: false })),
      ]);
      state = this.menuState(settings, clip);
    } catch (error) {
      console.warn('loose desktop: failed to build the wallpaper menu', error);
      return;
    }
    if (layer.destroyed) return;
    if (!layer.desktopRoot) {
      this.showDesktopFallbackMenu(clientX, clientY, state);
      return;
    }
    let answer = null;
    try {
      answer = await this.api.shellMenuDesktopBackground(layer.desktopRoot, x, y, this.desktopBackgroundCustomMenu(state));
    } catch {
      answer = null;
    }
    if (layer.destroyed) return;
    if (answer?.custom) {
      this.runDesktopMenuAction(answer.custom);
      return;
    }
    this.followShellAnswer(answer, () => this.showDesktopFallbackMenu(clientX, clientY, state));
  }

  runDesktopMenuAction(id) {
    const action = parseDesktopMenuAction(id);
    if (!action) return undefined;
    switch (action.type) {
      case 'refresh':
        return this.layer.refresh(true);
      case 'paste':
        return this.actions.pasteFromClipboard();
      case 'undo':
        return this.actions.undoLast();
      case 'setting':
        return this.changeSetting(action.patch);
      case 'snap':
        return this.setNativeSnapToGrid(action.on);
      case 'showIcons':
        return this.setShowDesktopIcons(action.on);
      case 'new':
        return this.actions.createDesktopItem(action.folder);
      case 'settingsPage':
        return this.layer.host.openWindowsSettings(action.page);
      default:
        return undefined;
    }
  }

  showDesktopFallbackMenu(x, y, state) {
    this.openMenu(x, y, desktopFallbackMenu(state), (id) => this.runDesktopMenuAction(id));
  }

  // ---- settings ----

  async changeSetting(patch) {
    const layer = this.layer;
    let settings;
    try {
      settings = await this.saveSettings({ desktop: patch });
    } catch (error) {
      this.notice(`无法保存设置：${errorText(error)}`, 'error');
      return;
    }
    if (layer.destroyed) return;
    const desktop = settings.desktop;
    await layer.setIconSizeSetting(desktop.iconSize);
    layer.sortDescending = desktop.sortDescending;
    layer.applySort(desktop.sortBy);
    await this.shellStep.setAutoArrange(desktop.autoArrange);
  }

  async setNativeSnapToGrid(on) {
    try {
      await this.api.desktopSetViewFlags({ snapToGrid: Boolean(on) });
      this.layer.nativeSnapToGrid = Boolean(on);
    } catch (error) {
      this.notice(`无法设置桌面网格对齐：${errorText(error)}`, 'error');
    }
  }

  async setShowDesktopIcons(on) {
    const layer = this.layer;
    const before = layer.showDesktopIcons;
    layer.showDesktopIcons = Boolean(on);
    layer.render();
    try {
      await this.api.desktopSetShowIcons(Boolean(on));
    } catch (error) {
      layer.showDesktopIcons = before;
      layer.render();
      this.notice(`无法设置显示桌面图标：${errorText(error)}`, 'error');
    }
  }

  dispose() {
    this.disposables.dispose();
  }
}
