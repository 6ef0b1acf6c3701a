// The notice the desktop shows while its board holds no tile. Only the notice takes clicks; everything
// around it goes through to the desktop below.
import { el } from '../../kit/domKit.js';
import { addDisposableListener, DisposableStore } from '../../kit/lifecycle.js';
import { makePageTransparent } from './pageFrame.js';
import { keyName } from '../../kit/keyNames.js';

export const EMPTY_DESKTOP_TEXTS = Object.freeze({
  title: '桌面画板上还没有格子',
  hint: '在主窗口格子的 ⋯ 菜单里选择「移动到桌面」。',
  close: '关闭桌面层（Esc）',
});

/**
 * Shows the notice in appElement; closeWindow() closes the page's own window. reportHitRects runs at once,
 * and the page's regular report keeps the notice clickable. Answers the disposable that takes it away.
 */
export function showEmptyDesktop(appElement, reportHitRects, closeWindow) {
  const disposables = new DisposableStore();
  makePageTransparent(appElement.ownerDocument);
  appElement.replaceChildren(
    el('div.desktop-empty', {}, [
      el('div.desktop-empty-title', {}, EMPTY_DESKTOP_TEXTS.title),
      el('div.desktop-empty-hint', {}, EMPTY_DESKTOP_TEXTS.hint),
      el('button.btn.desktop-empty-btn', { type: 'button', onclick: () => closeWindow() }, EMPTY_DESKTOP_TEXTS.close),
    ]),
  );
  const win = appElement.ownerDocument.defaultView;
  disposables.add(
    addDisposableListener(win, 'keydown', (event) => {
      if (keyName(event) !== 'Escape') return;
      event.preventDefault();
      closeWindow();
    }),
  );
  reportHitRects();
  return disposables;
}
