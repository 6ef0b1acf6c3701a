// Stock dialogs of the pages: a one-line prompt, a confirmation that can sit
// over a point, and the toast.

import { buildElement } from './domKit.js';
import { notifyOverlayChange } from './contextMenu.js';
import { isComposingKey, restoreFocus } from './keyGuards.js';
import { anchorCentre } from './placement.js';
import { keyName } from './keyNames.js';

export const TOAST_MS = 2600;
export const TOAST_ID = 'toast-bar';

function modalLayer() {
  return document.getElementById('modal-layer') || document.body;
}

/**
 * Notes where the keyboard focus is as a dialog opens; the answer, called once the dialog is gone, gives the
 * focus back to that element, so that a keyboard user goes on where the dialog broke in. Only when the dialog
 * took the focus away with it (it is on the page itself then) and the element is still there: a dialog whose
 * action put the focus somewhere, or removed its opener, leaves it at that.
 */
export function focusReturn(doc = document) {
  const opener = doc.activeElement;
  return () => {
    const now = doc.activeElement;
    if (now && now !== doc.body) return;
    if (!opener || opener === doc.body || !opener.isConnected || typeof opener.focus !== 'function') return;
    restoreFocus(opener);
  };
}

function isPoint(anchor) {
  return Boolean(anchor) && Number.isFinite(anchor.x) && Number.isFinite(anchor.y);
}

function actionButtons(cancelText, confirmText, danger, onCancel, onConfirm) {
  const cancel = buildElement('button.btn', { type: 'button', onclick: onCancel }, cancelText);
  const confirm = buildElement(
    danger ? 'button.btn.btn-primary.btn-danger' : 'button.btn.btn-primary',
    { type: 'button', onclick: onConfirm },
    confirmText,
  );
  return { cancel, confirm, row: buildElement('div.modal-actions', {}, [cancel, confirm]) };
}

/** Resolves with the trimmed text (possibly empty) on confirm, null on cancel. Never rejects. */
export function promptDialog({ title, label, initial = '', confirmText = '确定', danger = false } = {}) {
  return new Promise((resolve) => {
    let settled = false;
    let backdrop = null;
    const returnFocus = focusReturn();
    const input = buildElement('input.modal-input', { type: 'text', value: initial ?? '' });
    const settle = (result) => {
      if (settled) return;
      settled = true;
      backdrop.remove();
      returnFocus();
      resolve(result);
    };
    const buttons = actionButtons(
      '取消',
      confirmText,
      danger,
      () => settle(null),
      () => settle(input.value.trim()),
    );
    input.addEventListener('keydown', (event) => {
      if (isComposingKey(event)) return;
      const key = keyName(event);
      if (key !== 'Enter' && key !== 'Escape') return;
      // The key is used up here: the focus goes back to the opener at once, and this Enter's keypress would
      // press the opener again.
      event.preventDefault();
      settle(key === 'Enter' ? input.value.trim() : null);
    });
    backdrop = buildElement(
      'div.modal-backdrop',
      {
        onmousedown: (event) => {
          if (event.target !== backdrop) return;
          // Not a press on the page either, which would take the focus there from the opener it goes back to.
          event.preventDefault();
          settle(null);
        },
      },
      buildElement('div.modal-box', {}, [
        buildElement('div.modal-title', {}, title),
        label ? buildElement('div.modal-label', {}, label) : null,
        input,
        buttons.row,
      ]),
    );
    modalLayer().append(backdrop);
    setTimeout(() => {
      if (settled) return;
      input.focus();
      input.select();
    }, 0);
  });
}

/** Centres the backdrop's box on the point, kept 12 px inside the window. */
export function anchorModal(backdrop, anchor) {
  const box = backdrop && backdrop.querySelector('.modal-box');
  if (!box || !isPoint(anchor)) return;
  const size = box.getBoundingClientRect();
  const { x, y } = anchorCentre(anchor, size.width, size.height, window.innerWidth, window.innerHeight);
  box.style.left = `${x}px`;
  box.style.top = `${y}px`;
}

/** Resolves with true on confirm, false otherwise. Never rejects. */
export function confirmDialog({
  title,
  message,
  confirmText = '确定',
  cancelText = '取消',
  danger = false,
  anchor,
} = {}) {
  return new Promise((resolve) => {
    const anchored = isPoint(anchor);
    let settled = false;
    let backdrop = null;
    const returnFocus = focusReturn();
    // A dialog opened from a page's Enter keydown gets the focus before that key's keypress, which would
    // then press the confirm button: only a key that went down while the dialog was open may activate it.
    let freshKey = false;
    const onKeyDown = (event) => {
      if (!event.repeat) freshKey = true;
      if (keyName(event) !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      settle(false);
    };
    const onKeyPress = (event) => {
      if (!freshKey) event.preventDefault();
    };
    const settle = (result) => {
      if (settled) return;
      settled = true;
      document.removeEventListener('keydown', onKeyDown, true);
      document.removeEventListener('keypress', onKeyPress, true);
      backdrop.remove();
      notifyOverlayChange();
      returnFocus();
      resolve(result);
    };
    const buttons = actionButtons(
      cancelText,
      confirmText,
      danger,
      () => settle(false),
      () => settle(true),
    );
    backdrop = buildElement(
      'div.modal-backdrop',
      {
        onmousedown: (event) => {
          if (event.target !== backdrop) return;
          // Not a press on the page either, which would take the focus there from the opener it goes back to.
          event.preventDefault();
          settle(false);
        },
      },
      buildElement(anchored ? 'div.modal-box.anchored' : 'div.modal-box', {}, [
        buildElement('div.modal-title', {}, title),
        buildElement('div.modal-label', { style: { whiteSpace: 'pre-wrap', lineHeight: '1.5' } }, message),
        buttons.row,
      ]),
    );
    if (anchored) anchorModal(backdrop, anchor);
    modalLayer().append(backdrop);
    // Placed first with the fallback size; now that the box has its real size, keep it inside.
    if (anchored) anchorModal(backdrop, anchor);
    notifyOverlayChange();
    document.addEventListener('keydown', onKeyDown, true);
    document.addEventListener('keypress', onKeyPress, true);
    buttons.confirm.focus();
  });
}

/**
 * Covers the whole page with a message and one button, for a page that can no longer work (its connection to
 * the host was taken by another page). Nothing under it takes the pointer or keys any more. `actionHint`, when
 * given, stands beside the button: what to do when its action cannot help.
 */
export function blockingNotice({ title, message, actionText, actionHint = '', onAction }) {
  const action = buildElement('button.btn.btn-primary', { type: 'button', onclick: () => onAction?.() }, actionText);
  const hint = actionHint ? buildElement('span.modal-action-hint', {}, actionHint) : null;
  const notice = buildElement('div.modal-backdrop.page-blocked', { role: 'alert' }, [
    buildElement('div.modal-box', {}, [
      buildElement('div.modal-title', {}, title),
      buildElement('div.modal-label', {}, message),
      buildElement('div.modal-actions', {}, [hint, action]),
    ]),
  ]);
  // The page's own shortcuts would only fail now; the button still takes Enter and Space.
  const swallow = (event) => {
    if (!notice.isConnected) {
      document.removeEventListener('keydown', swallow, true);
      return;
    }
    event.stopPropagation();
    if (event.target !== action) event.preventDefault();
  };
  document.addEventListener('keydown', swallow, true);
  document.body.append(notice);
  notifyOverlayChange();
  action.focus();
  return notice;
}

let toastTimer = null;

/** Shows one line for TOAST_MS; with href, the address follows the text as a link that opens a new tab. */
export function showToast(message, kind = 'info', { href } = {}) {
  let bar = document.getElementById(TOAST_ID);
  if (!bar) {
    bar = buildElement('div.toast', { id: TOAST_ID });
    document.body.append(bar);
  }
  bar.textContent = String(message ?? '');
  if (href) bar.append(buildElement('a.toast-link', { href, target: '_blank', rel: 'noopener' }, href));
  bar.setAttribute('class', `toast show ${kind}`);
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    toastTimer = null;
    bar.classList.remove('show');
  }, TOAST_MS);
}
