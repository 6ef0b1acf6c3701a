// The settings dialog: a navigation column of sections and the rows of the chosen one. Every change is
// written at once to where its row keeps it; there is no apply or cancel.

import { notifyOverlayChange } from '../../kit/contextMenu.js';
import { focusReturn, showToast } from '../../kit/dialogs.js';
import { el } from '../../kit/domKit.js';
import { isComposingKey } from '../../kit/keyGuards.js';
import { addDisposableListener, DisposableStore } from '../../kit/lifecycle.js';
import { createSelect } from '../../kit/selectKit.js';
import { appApi } from '../../host/appApi.js';
import { localStore } from '../../store/localSettings.js';
import { buildAboutSection } from './aboutPage.js';
import { loadAppSettings, saveAppSettings } from './appSettings.js';
import { buildAutostartRow } from './autostartRow.js';
import { buildSettingsRow, createSwitch, errorText, focusKeepingDisabler } from './settingsRows.js';
import { SETTINGS_SECTIONS } from './settingsSections.js';
import { keyName } from '../../kit/keyNames.js';

export { SETTINGS_SECTIONS, buildAboutSection, buildAutostartRow };

export const DIALOG_TEXTS = Object.freeze({
  title: '设置',
  close: '关闭设置',
  nav: '设置分类',
  footHint: '更改会立即生效并自动保存',
  done: '完成',
  saveFailed: '无法保存设置：',
  recoverFailed: '恢复失败：',
});

/** What the dialog reads and writes; tests hand in their own. */
export const settingsHost = Object.freeze({
  loadAppSettings,
  saveAppSettings,
  autostart: appApi,
  localStore,
});

function modalLayer() {
  return document.getElementById('modal-layer') || document.body;
}

export class SettingsDialog {
  /**
   * @param host {loadAppSettings, saveAppSettings, autostart: {autostartGet, autostartSet}, localStore}
   * @param options {settings: the loaded settings, callbacks, sections?}
   */
  constructor(host, { settings, callbacks = {}, sections = SETTINGS_SECTIONS } = {}) {
    this.host = host;
    this.settings = settings;
    this.callbacks = callbacks ?? {};
    this.sections = sections;
    this.current = sections[0];
    this.disposables = new DisposableStore();
    this.sectionDisposables = this.disposables.add(new DisposableStore());
    // Per row id of the shown section: how to show its stored value again and mark it busy.
    this.shown = new Map();
    // Rows whose save is under way, kept busy across a change of section.
    this.pending = new Set();
    // Gives the focus back to what opened the dialog once it closes.
    this.returnFocus = null;

    // Built once: a section chosen from the keyboard keeps the focus on its button while the content changes.
    this.navItems = new Map(
      sections.map((section) => [
        section,
        el('button.settings-nav-item', { type: 'button', onclick: () => this.select(section) }, section.label),
      ]),
    );
    this.nav = el('nav.settings-nav', { 'aria-label': DIALOG_TEXTS.nav }, [...this.navItems.values()]);
    this.content = el('div.settings-content');
    this.box = el(
      'div.modal-box.settings-box',
      { tabindex: '-1', role: 'dialog', 'aria-label': DIALOG_TEXTS.title },
      [
        el('div.settings-head', {}, [
          el('div.modal-title', {}, DIALOG_TEXTS.title),
          el(
            'button.settings-close',
            {
              type: 'button',
              title: DIALOG_TEXTS.close,
              'aria-label': DIALOG_TEXTS.close,
              onclick: () => this.dispose(),
            },
            '×',
          ),
        ]),
        el('div.settings-body', {}, [this.nav, this.content]),
        el('div.settings-foot', {}, [
          el('span.settings-foot-hint', {}, DIALOG_TEXTS.footHint),
          el('button.btn.btn-primary', { type: 'button', onclick: () => this.dispose() }, DIALOG_TEXTS.done),
        ]),
      ],
    );
    this.element = el(
      'div.modal-backdrop.settings-backdrop',
      {
        onmousedown: (event) => {
          if (event.target !== this.element) return;
          // The focus goes back to the dialog's opener, not to the page under the press.
          event.preventDefault();
          this.dispose();
        },
      },
      this.box,
    );
  }

  /** Puts the dialog into the modal layer and takes the keyboard. */
  show(layer = modalLayer()) {
    this.returnFocus = focusReturn();
    layer.append(this.element);
    this.disposables.add(() => this.element.remove());
    notifyOverlayChange();
    this.render();
    this.box.focus();
    this.disposables.add(addDisposableListener(document, 'keydown', (event) => this.onKeyDown(event), true));
    const stopReload = this.host.localStore?.onReload?.(() => this.showLocalRows());
    if (stopReload) this.disposables.add(stopReload);
  }

  get isDisposed() {
    return this.disposables.isDisposed;
  }

  dispose() {
    if (this.disposables.isDisposed) return;
    this.disposables.dispose();
    this.shown.clear();
    notifyOverlayChange();
    this.returnFocus?.();
  }

  onKeyDown(event) {
    if (keyName(event) !== 'Escape' || isComposingKey(event)) return;
    // An open select list closes itself first; a second Escape closes the dialog.
    if (document.querySelector('.ds-select.open')) return;
    // A dialog opened over this one (the update dialog from About) is the one Escape speaks to.
    if (this.element.nextElementSibling?.matches('.modal-backdrop')) return;
    event.preventDefault();
    event.stopPropagation();
    this.dispose();
  }

  select(section) {
    if (this.isDisposed) return;
    this.current = section;
    this.render();
  }

  render() {
    this.sectionDisposables.clear();
    this.shown.clear();
    for (const [section, button] of this.navItems) button.classList.toggle('active', section === this.current);
    const section = this.current;
    const body = section.id === 'about' ? buildAboutSection() : section.rows.map((row) => this.buildRow(row));
    this.content.replaceChildren(
      el('div.settings-group-title', {}, section.title),
      el('div.settings-group-blurb', {}, section.blurb),
      ...body,
    );
    this.content.scrollTop = 0;
  }

  buildRow(row) {
    if (row.kind === 'autostart') return buildAutostartRow(row, this.host.autostart);
    if (row.kind === 'action') return buildSettingsRow(row, this.actionButton(row));
    const control = row.kind === 'select' ? this.selectControl(row) : this.switchControl(row);
    this.refresh(row);
    return buildSettingsRow(row, control);
  }

  valueOf(row) {
    return row.kind === 'local-switch' ? row.get() : row.get(this.settings);
  }

  switchControl(row) {
    const toggle = createSwitch(row.label, {
      onclick: () => {
        if (!toggle.disabled) this.apply(row, !toggle.on);
      },
    });
    this.shown.set(row.id, {
      row,
      show: () => {
        toggle.on = this.valueOf(row);
      },
      busy: (flag) => {
        toggle.element.classList.toggle('busy', flag);
        toggle.disabled = flag;
      },
    });
    return toggle.element;
  }

  selectControl(row) {
    const select = createSelect({
      options: row.options,
      value: this.valueOf(row),
      ariaLabel: row.label,
      onChange: (value) => this.apply(row, value),
    });
    this.sectionDisposables.add(() => select.destroy());
    this.shown.set(row.id, {
      row,
      show: () => select.setValue(this.valueOf(row)),
      busy: (flag) => {
        select.root.classList.toggle('busy', flag);
        select.setDisabled(flag);
      },
    });
    return select.root;
  }

  actionButton(row) {
    const button = el('button.btn.settings-action', { type: 'button' }, row.buttonText);
    const setDisabled = focusKeepingDisabler(button);
    button.addEventListener('click', () => {
      if (button.disabled) return;
      setDisabled(true);
      Promise.resolve()
        .then(() => this.callbacks.onRecoverDesktopTiles?.())
        .catch((error) => showToast(DIALOG_TEXTS.recoverFailed + errorText(error), 'error'))
        .finally(() => setDisabled(false));
    });
    return button;
  }

  // Shows the row's stored value and busy state on whatever control now stands for it: the section may
  // have been left and shown again, or the dialog closed, while the save was under way.
  refresh(row) {
    const entry = this.shown.get(row.id);
    if (!entry) return;
    entry.show();
    entry.busy(this.pending.has(row.id));
  }

  showLocalRows() {
    for (const entry of this.shown.values()) {
      if (entry.row.kind === 'local-switch') entry.show();
    }
  }

  async apply(row, value) {
    if (this.pending.has(row.id)) return;
    this.pending.add(row.id);
    this.refresh(row);
    try {
      if (row.kind === 'local-switch') {
        row.apply(Boolean(value));
        this.refresh(row);
        this.callbacks.onDisplaySettingsChange?.();
      } else {
        const on = row.kind === 'switch' ? Boolean(value) : String(value);
        this.settings = await this.host.saveAppSettings(row.patch(on));
        this.refresh(row);
        if (row.kind === 'switch' && row.onChange) await row.onChange(on, this.callbacks);
      }
    } catch (error) {
      // The control goes back to what is known to be stored.
      this.refresh(row);
      showToast(DIALOG_TEXTS.saveFailed + errorText(error), 'error');
    } finally {
      this.pending.delete(row.id);
      this.refresh(row);
    }
  }
}

// The dialog being opened: its settings are still loading, and a second "设置" click must wait for it
// rather than build a second one.
let opening = null;

function focusOpenDialog() {
  const box = modalLayer().querySelector('.settings-box');
  box?.focus();
  return Boolean(box);
}

/**
 * Opens the settings dialog, or focuses the one that is open or opening. Resolves once it is shown.
 * callbacks: onTakeoverChange(on), onDisplaySettingsChange(), onRecoverDesktopTiles(), all optional.
 */
export function openSettingsDialog(callbacks = {}, host = settingsHost) {
  if (opening) return opening.then(focusOpenDialog).then(() => {});
  if (focusOpenDialog()) return Promise.resolve();
  opening = (async () => {
    const settings = await host.loadAppSettings();
    const dialog = new SettingsDialog(host, { settings, callbacks });
    dialog.show();
    return dialog;
  })();
  const done = opening.finally(() => {
    opening = null;
  });
  return done.then(() => {});
}

