// Live refresh of a page: every "fs://changed" restarts a 120 ms timer, and when it runs out the page's
// active pane reloads, whatever path the event named (the host watches one folder, the active pane's).
import { onFsChanged } from '../../host/ipcClient.js';

export const LIVE_REFRESH_MS = 120;

export class LiveRefresh {
  /**
   * @param {{activePane: () => ({reload: () => unknown} | null)}} host
   * @param {{delayMs?: number, subscribe?: (handler: () => void) => () => void}} options
   */
  constructor(host, { delayMs = LIVE_REFRESH_MS, subscribe = onFsChanged } = {}) {
    this.host = host;
    this.delayMs = delayMs;
    this.timer = null;
    this.unsubscribe = subscribe(() => this.changed());
  }

  changed() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      const pane = this.host.activePane();
      if (!pane) return;
      Promise.resolve(pane.reload()).catch((error) => console.error('live refresh failed', error));
    }, this.delayMs);
  }

  dispose() {
    clearTimeout(this.timer);
    this.timer = null;
    this.unsubscribe?.();
    this.unsubscribe = null;
  }
}
