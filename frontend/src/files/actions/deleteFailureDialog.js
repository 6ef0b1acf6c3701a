// The dialog that shows what could not be deleted, who holds it, and what the user may try next.
import { notifyOverlayChange } from '../../kit/contextMenu.js';
import { focusReturn } from '../../kit/dialogs.js';
import { el } from '../../kit/domKit.js';
import {
  anyClosable,
  failureDialogLine,
  failureDialogTitle,
  lockerMeta,
  splitFailurePath,
} from '../model/fileActionRules.js';
import { keyName } from '../../kit/keyNames.js';

function modalLayer(doc) {
  return doc.getElementById('modal-layer') || doc.body;
}

function lockerRow(locker) {
  return el(locker.critical ? 'div.trash-locker.critical' : 'div.trash-locker', {}, [
    el('span.trash-locker-name', {}, `• ${locker.name}`),
    el('span.trash-locker-meta', {}, lockerMeta(locker)),
  ]);
}

function failureBlock(failure) {
  const { name, dir } = splitFailurePath(failure.path);
  const lockers = Array.isArray(failure.lockers) ? failure.lockers : [];
  return el('div.trash-fail', {}, [
    el('div.trash-fail-file', {}, name),
    dir ? el('div.trash-fail-dir', {}, dir) : null,
    el('div.trash-fail-msg', {}, failure.message ?? ''),
    lockers.length ? el('div.trash-locker-list', {}, lockers.map(lockerRow)) : null,
    failure.detail ? el('div.trash-fail-detail', {}, failure.detail) : null,
  ]);
}

/**
 * Shows the failures of `result` ({succeeded, failed}) and resolves with the user's choice:
 * {action: 'cancel'}, {action: 'retry'} or {action: 'close', force}. The force button is there only when
 * `offerForce` is set and some holder can be closed at all.
 */
export function showDeleteFailureDialog(result, offerForce = false, doc = globalThis.document) {
  const succeeded = Array.isArray(result?.succeeded) ? result.succeeded : [];
  const failed = Array.isArray(result?.failed) ? result.failed : [];
  return new Promise((resolve) => {
    let backdrop = null;
    const returnFocus = focusReturn(doc);
    // Escape answers "我知道了", as every other dialog's Escape cancels it.
    const onKeyDown = (event) => {
      if (keyName(event) !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      settle({ action: 'cancel' });
    };
    const settle = (choice) => {
      if (!backdrop) return;
      doc.removeEventListener('keydown', onKeyDown, true);
      backdrop.remove();
      backdrop = null;
      notifyOverlayChange();
      returnFocus();
      resolve(choice);
    };
    const closable = anyClosable(failed);
    const button = (selector, text, choice) =>
      el(selector, { type: 'button', onclick: () => settle(choice) }, text);
    const cancel = button('button.btn', '我知道了', { action: 'cancel' });
    const close = closable ? button('button.btn.btn-primary', '关闭占用程序并重试', { action: 'close', force: false }) : null;
    const buttons = [
      cancel,
      button('button.btn', '重试', { action: 'retry' }),
      closable && offerForce ? button('button.btn.btn-danger', '强制结束并重试', { action: 'close', force: true }) : null,
      close,
    ];
    backdrop = el(
      'div.modal-backdrop',
      {
        onmousedown: (event) => {
          if (event.target !== backdrop) return;
          // Not a press on the page either, which would take the focus there from the opener it goes back to.
          event.preventDefault();
          settle({ action: 'cancel' });
        },
      },
      el('div.modal-box.trash-dialog', { role: 'dialog', 'aria-label': failureDialogTitle(failed) }, [
        el('div.modal-title', {}, failureDialogTitle(failed)),
        el('div.modal-label', {}, failureDialogLine(succeeded, failed)),
        el('div.trash-fail-list', {}, failed.map(failureBlock)),
        el('div.modal-actions', {}, buttons),
      ]),
    );
    modalLayer(doc).append(backdrop);
    notifyOverlayChange();
    doc.addEventListener('keydown', onKeyDown, true);
    (close ?? cancel).focus();
  });
}
