// The main window's top bar, which is also its title bar: brand and version, the new-tile button, the
// board panel's button with the panel beside it, the preview switch, settings and the window buttons.
//
// host: {win: the page's window (or null), windowButtons: false where the page's window has buttons of its own
//        (a browser tab's): then the bar neither moves nor maximises it either, onNewTile(event),
//        onToggleBoards(event, button), onTogglePreview(),
//        onSettings()}. options: {panel: the element of the board panel, versionButton: the version button}.
import { el } from '../../kit/domKit.js';
import { DisposableStore, toDisposable } from '../../kit/lifecycle.js';
import { bindTitleBarDrag, createWindowButtons } from '../../kit/windowChrome.js';
import { bookmarkIcon, brandMark, plusIcon } from './mainIcons.js';

export const TOP_BAR_TEXTS = Object.freeze({
  brand: 'Kelo',
  newTile: ' 新格子',
  newTileTitle: '新建格子：普通文件夹格，或按规则聚合的智能格（最近文件/图片/文档等）',
  boards: ' 画板',
  preview: '预览',
  previewTitle: '切换内置预览面板',
  settings: '设置',
});

export class TopBar {
  constructor(host, options = {}) {
    this.disposables = new DisposableStore();
    this.newTileButton = el(
      'button.top-btn',
      { type: 'button', title: TOP_BAR_TEXTS.newTileTitle, onclick: (event) => host.onNewTile(event) },
      [plusIcon(), TOP_BAR_TEXTS.newTile],
    );
    this.boardButton = el('button.top-btn.fav-btn', { type: 'button' }, [bookmarkIcon(), TOP_BAR_TEXTS.boards]);
    this.boardButton.addEventListener('click', (event) => host.onToggleBoards(event, this.boardButton));
    this.previewButton = el(
      'button#preview-toggle-btn.top-btn',
      { type: 'button', title: TOP_BAR_TEXTS.previewTitle, onclick: () => host.onTogglePreview() },
      TOP_BAR_TEXTS.preview,
    );
    this.settingsButton = el(
      'button#settings-btn.top-btn',
      { type: 'button', title: TOP_BAR_TEXTS.settings, onclick: () => host.onSettings() },
      TOP_BAR_TEXTS.settings,
    );
    const windowButtons = host.windowButtons === false ? null : this.disposables.add(createWindowButtons(host.win));
    this.element = el('header.topbar', {}, [
      el('div.brand', {}, [
        el('span.brand-mark', {}, brandMark()),
        el('span.brand-name', {}, TOP_BAR_TEXTS.brand),
        options.versionButton ?? null,
      ]),
      el('div.bar-group', {}, this.newTileButton),
      el('div.top-actions', {}, [this.boardButton, options.panel ?? null, this.previewButton, this.settingsButton]),
      windowButtons?.element,
    ]);
    if (windowButtons) this.disposables.add(bindTitleBarDrag(this.element, host.win));
    this.disposables.add(toDisposable(() => this.element.remove()));
  }

  setPreviewOn(on) {
    this.previewButton.classList.toggle('on', on);
  }

  dispose() {
    this.disposables.dispose();
  }
}
