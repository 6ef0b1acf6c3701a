// The main window. Until its page is built it says so plainly instead of pretending to be that page; it
// already opens the pages of the windows the host opens in browser mode.
import { openWindowPagesAsTabs } from '../framework/pageTabs.js';
import { showToast } from '../kit/dialogs.js';
import { DisposableStore, toDisposable } from '../kit/lifecycle.js';

export const TAB_BLOCKED_TEXT = '浏览器拦截了新窗口，请点此打开：';

export class MainWindow {
  constructor() {
    this.store = new DisposableStore();
  }

  async start() {
    const app = document.getElementById('app');
    if (!app) return;
    const note = document.createElement('p');
    note.className = 'not-built';
    note.textContent = 'Kelo: the main window page is not built yet.';
    app.replaceChildren(note);
    const stop = await openWindowPagesAsTabs({
      onBlocked: (address) => showToast(TAB_BLOCKED_TEXT, 'error', { href: address }),
    }).catch((error) => {
      console.error('cannot follow the windows the host opens', error);
      return () => {};
    });
    this.store.add(toDisposable(stop));
  }

  dispose() {
    this.store.dispose();
  }
}
