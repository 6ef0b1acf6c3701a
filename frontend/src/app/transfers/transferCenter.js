// The floating list of the host's copy and move jobs. It only shows the host's list: it never starts a job,
// and it learns of every change through the host's two transfer events.
import { el } from '../../kit/domKit.js';
import { MENU_ICONS } from '../../kit/icons.js';
import { focusedByKeyboard } from '../../kit/keyGuards.js';
import { DisposableStore } from '../../kit/lifecycle.js';
import { subscribe } from '../../host/events.js';
import { filesApi } from '../../host/filesApi.js';
import {
  applyList,
  applyUpdate,
  hasListedJob,
  isCancellable,
  statusLabel,
  transferMeta,
  transferPercent,
  transferTitle,
  transferTitleParts,
  TRANSFER_TEXTS,
  withoutJob,
} from './model/transferModel.js';

export { STATUS_LABELS, TRANSFER_TEXTS } from './model/transferModel.js';

/** What the centre asks of the host: cancelling, dismissing, and the events. */
export const transferHost = Object.freeze({
  transferCancel: (id) => filesApi.transferCancel(id),
  transferDismiss: (id) => filesApi.transferDismiss(id),
  subscribe: (event, handler) => subscribe(event, handler),
});

const collapseIcon = () => {
  const icon = MENU_ICONS.close();
  icon.setAttribute('width', '12');
  icon.setAttribute('height', '12');
  return icon;
};

function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

export class TransferCenter {
  /** @param host {transferCancel(id), transferDismiss(id), subscribe(event, handler) -> {dispose()}} */
  constructor(host = transferHost) {
    this.host = host;
    this.disposables = new DisposableStore();
    this.jobs = new Map();
    // The drawn item of each job, by job id.
    this.items = new Map();
    this.root = null;
    this.list = null;
  }

  build() {
    if (this.root) return this.root;
    this.list = el('div.tc-list');
    this.root = el('div.transfer-center', { style: { display: 'none' } }, [
      el('div.tc-head', {}, [
        el('span', {}, TRANSFER_TEXTS.title),
        el(
          'button.icon-btn',
          {
            type: 'button',
            title: TRANSFER_TEXTS.collapse,
            'aria-label': TRANSFER_TEXTS.collapse,
            onclick: () => this.hide(),
          },
          collapseIcon(),
        ),
      ]),
      this.list,
    ]);
    this.disposables.add(() => this.root.remove());
    this.disposables.add(
      this.host.subscribe('transfer://update', (job) => {
        this.jobs = applyUpdate(this.jobs, job);
        this.render();
      }),
    );
    this.disposables.add(
      this.host.subscribe('transfer://list', (list) => {
        this.jobs = applyList(list);
        this.render();
      }),
    );
    return this.root;
  }

  show() {
    if (this.root) this.root.style.display = 'block';
  }

  hide() {
    if (this.root) this.root.style.display = 'none';
  }

  async dismiss(id) {
    try {
      await this.host.transferDismiss(id);
    } catch (error) {
      console.error('transfer dismiss failed', error);
      return;
    }
    this.jobs = withoutJob(this.jobs, id);
    this.render();
  }

  // Each row has its own "取消": it means that row's job, not every one running beside it.
  cancel(id) {
    Promise.resolve()
      .then(() => this.host.transferCancel(id))
      .catch((error) => console.error('transfer cancel failed', error));
  }

  // Items are kept per job and updated in place: the host sends a running job's latest state up to ten times
  // a second, and an item
  // rebuilt under the pointer would swallow the click on its button (the press and the release would land
  // on different elements), and its bar would never animate.
  render() {
    if (!this.list || this.disposables.isDisposed) return;
    // Every event that leaves a job brings the panel back, also after "收起"; once the last job has left, no
    // empty box stays behind over the page.
    if (hasListedJob(this.jobs)) this.show();
    else if (this.jobs.size === 0) this.hide();
    // A keyboard user whose row went (its 关闭) goes on at the row beside it, not from the top of the page.
    let focusNext = null;
    for (const [id, view] of this.items) {
      if (!this.jobs.has(id)) {
        if (focusedByKeyboard(view.button)) focusNext = view.element.nextElementSibling ?? view.element.previousElementSibling;
        view.element.remove();
        this.items.delete(id);
      }
    }
    let expected = this.list.firstElementChild;
    for (const job of this.jobs.values()) {
      let view = this.items.get(job.id);
      if (!view) {
        view = this.itemView(job.id);
        this.items.set(job.id, view);
      }
      this.update(view, job);
      if (view.element === expected) expected = expected.nextElementSibling;
      else this.list.insertBefore(view.element, expected);
    }
    const next = focusNext?.isConnected ? focusNext.querySelector('.tc-btn') : null;
    next?.focus({ preventScroll: true });
  }

  itemView(id) {
    const view = {
      lead: el('span.tc-title-lead'),
      above: el('span.tc-dest-above'),
      last: el('span.tc-dest-last'),
      status: el('span.tc-item-status'),
      fill: el('div.tc-bar-fill'),
      meta: el('span'),
      button: el('button.tc-btn', { type: 'button' }),
      error: el('div.tc-item-err'),
    };
    view.button.addEventListener('click', () => {
      const job = this.jobs.get(id);
      if (!job) return;
      if (isCancellable(job)) this.cancel(job.id);
      else this.dismiss(job.id);
    });
    view.title = el('span.tc-item-title', {}, [view.lead, el('span.tc-dest', {}, [view.above, view.last])]);
    view.element = el('div.tc-item', { dataset: { id: String(id) } }, [
      el('div.tc-item-top', {}, [view.title, view.status]),
      el('div.tc-bar', {}, view.fill),
      el('div.tc-item-meta', {}, [view.meta, view.button]),
    ]);
    return view;
  }

  update(view, job) {
    const { lead, above, last } = transferTitleParts(job);
    setText(view.lead, lead);
    setText(view.above, above);
    setText(view.last, last);
    // The whole of it, the destination's full path too, for when the row had to shorten it.
    view.title.title = transferTitle(job);
    view.status.className = `tc-item-status tc-${String(job.status ?? '')}`;
    setText(view.status, statusLabel(job.status));
    view.fill.style.width = `${transferPercent(job)}%`;
    setText(view.meta, transferMeta(job));
    setText(view.button, isCancellable(job) ? TRANSFER_TEXTS.cancel : TRANSFER_TEXTS.dismiss);
    if (job.message) {
      setText(view.error, String(job.message));
      if (!view.error.isConnected) view.element.append(view.error);
    } else {
      view.error.remove();
    }
  }

  dispose() {
    this.disposables.dispose();
  }
}
