// The page side of the self-update: the running version, the check, the update dialog with its progress,
// and the version button of the main window's top bar. The framework's version and updater interfaces are
// small modules of their own, loaded on first use.

import { buildElement } from '../../kit/domKit.js';
import { focusReturn, showToast } from '../../kit/dialogs.js';
import { createDownloadProgress, notesForDialog } from './updateModel.js';

export const TEXTS = Object.freeze({
  titlePrefix: '发现新版本 v',
  currentPrefix: '当前版本 v',
  currentSuffix: '。更新会下载安装包并重启应用。',
  later: '稍后',
  install: '下载并安装',
  downloading: '正在下载…',
  installed: '安装完成，正在重启…',
  installFailed: '下载或安装失败，可稍后重试。',
  installFailedLog: '更新失败',
  checkFailedLog: '检查更新失败',
  checkFailedToast: '检查更新失败，请稍后再试',
  upToDatePrefix: '已是最新版本 v',
  checking: '检查中…',
  buttonText: 'v0.2',
  buttonTitle: '检查更新',
  notInstalled: '自动更新只在安装版可用',
});

// The re-check inside an install found nothing to install: that is a failure, not a finished install.
export const NO_UPDATE_NOW = 'no update is available any more';

// A failed load is not remembered, so that the next use tries again.
function loadOnce(slot, load) {
  if (!slot.promise) {
    slot.promise = load().catch((error) => {
      slot.promise = null;
      throw error;
    });
  }
  return slot.promise;
}
const appSlot = {};
const updaterSlot = {};
const loadApp = () => loadOnce(appSlot, () => import('../../framework/app.js'));
const loadUpdater = () => loadOnce(updaterSlot, () => import('../../framework/updater.js'));

export function inApp() {
  return Boolean(globalThis.__KELO_IPC__);
}

/** The application's version, or null outside the application or on any failure. Never rejects. */
export async function getAppVersion() {
  if (!inApp()) return null;
  try {
    const version = await (await loadApp()).getVersion();
    return typeof version === 'string' ? version : null;
  } catch {
    return null;
  }
}

function updateRecord(update) {
  const record = { version: String(update.version ?? ''), currentVersion: String(update.currentVersion ?? '') };
  if (update.body != null) record.notes = String(update.body);
  return record;
}

/** {version, currentVersion, notes?} of a newer published version, or null. A failed check rejects. */
export async function checkForUpdate() {
  if (!inApp()) return null;
  const update = await (await loadUpdater()).check();
  return update ? updateRecord(update) : null;
}

/** Checks again, then downloads and installs, reporting {percent} for every event of the download. */
export async function installUpdate(callback) {
  if (!inApp()) throw new Error(TEXTS.notInstalled);
  const update = await (await loadUpdater()).check();
  if (!update) throw new Error(NO_UPDATE_NOW);
  const progress = createDownloadProgress();
  await update.downloadAndInstall((event) => {
    const report = progress(event);
    if (typeof callback === 'function') callback(report);
  });
}

/** The update dialog of one update; removing it does not stop a download that runs. */
export class UpdateDialog {
  constructor(update) {
    const notes = notesForDialog(update.notes);
    this.returnFocus = focusReturn();
    this.later = buildElement('button.btn', { type: 'button', onclick: () => this.dispose() }, TEXTS.later);
    this.install = buildElement(
      'button.btn.btn-primary',
      { type: 'button', onclick: () => this.runInstall() },
      TEXTS.install,
    );
    this.bar = buildElement('i');
    this.progress = buildElement('div.modal-progress', { hidden: true }, this.bar);
    this.status = buildElement('div.modal-label');
    this.element = buildElement(
      'div.modal-backdrop.update-dialog',
      {
        tabindex: '-1',
        onmousedown: (event) => {
          if (event.target !== this.element) return;
          // Not a press on the page either, which would take the focus there from the opener it goes back to.
          event.preventDefault();
          this.dispose();
        },
      },
      buildElement('div.modal-box', {}, [
        buildElement('div.modal-title', {}, TEXTS.titlePrefix + update.version),
        buildElement('div.modal-label', {}, TEXTS.currentPrefix + update.currentVersion + TEXTS.currentSuffix),
        notes ? buildElement('div.modal-notes', {}, notes) : null,
        this.progress,
        this.status,
        buildElement('div.modal-actions', {}, [this.later, this.install]),
      ]),
    );
  }

  setButtonsDisabled(disabled) {
    this.later.disabled = disabled;
    this.install.disabled = disabled;
  }

  async runInstall() {
    this.setButtonsDisabled(true);
    this.progress.hidden = false;
    this.status.textContent = TEXTS.downloading;
    try {
      await installUpdate(({ percent }) => {
        if (percent == null) return;
        this.bar.style.width = `${percent}%`;
        this.status.textContent = `${TEXTS.downloading} ${percent}%`;
      });
      this.bar.style.width = '100%';
      this.status.textContent = TEXTS.installed;
    } catch (error) {
      this.setButtonsDisabled(false);
      this.progress.hidden = true;
      this.status.textContent = TEXTS.installFailed;
      console.error(TEXTS.installFailedLog, error);
    }
  }

  dispose() {
    if (!this.element.isConnected) return;
    this.element.remove();
    this.returnFocus();
  }
}

/** Shows the update dialog; a dialog already open is focused instead. */
export function showUpdateDialog(update) {
  const layer = document.getElementById('modal-layer');
  if (!layer) return;
  const open = layer.querySelector('.update-dialog');
  if (open) {
    open.focus();
    return;
  }
  const dialog = new UpdateDialog(update);
  layer.append(dialog.element);
  dialog.install.focus();
}

/** The quiet check shortly after the main window starts: only an update shows anything. Never rejects. */
export async function silentUpdateCheck() {
  try {
    const update = await checkForUpdate();
    if (update) showUpdateDialog(update);
  } catch (error) {
    console.warn(TEXTS.checkFailedLog, error);
  }
}

/** The manual check from button, which stays disabled while it runs. Never rejects. */
export async function checkForUpdateNow(button) {
  if (button?.disabled) return;
  if (!inApp()) {
    showToast(TEXTS.notInstalled, 'info');
    return;
  }
  const text = button ? button.textContent : '';
  if (button) {
    button.disabled = true;
    button.textContent = TEXTS.checking;
  }
  try {
    const update = await checkForUpdate();
    if (update) {
      showUpdateDialog(update);
    } else {
      const version = await getAppVersion();
      showToast(TEXTS.upToDatePrefix + (version ?? ''), 'info');
    }
  } catch (error) {
    console.error(TEXTS.checkFailedLog, error);
    showToast(TEXTS.checkFailedToast, 'error');
  } finally {
    if (button) {
      button.textContent = text;
      button.disabled = false;
    }
  }
}

/** The version button of the main window's top bar. */
export function createVersionButton() {
  const button = buildElement('button.brand-ver', { type: 'button', title: TEXTS.buttonTitle }, TEXTS.buttonText);
  if (!inApp()) {
    button.disabled = true;
    button.title = TEXTS.notInstalled;
    return button;
  }
  button.addEventListener('click', () => checkForUpdateNow(button));
  getAppVersion().then((version) => {
    if (!version) return;
    button.textContent = `v${version}`;
    button.title = `${TEXTS.buttonTitle}（当前 v${version}）`;
  });
  return button;
}
