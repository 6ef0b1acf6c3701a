// Run by the native host in its main window when the smoke test asks for it: a command round trip and an
// event, reported back on the host's standard output.
(async () => {
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await new Promise((r) => setTimeout(r, 50));
  try {
    const ms = await window.__KELO_IPC__.invoke('double_click_time');
    const got = new Promise((resolve) => {
      window.__KELO_IPC__.listen('smoke://ping', (e) => resolve(e.payload));
    });
    await new Promise((r) => setTimeout(r, 100));
    await window.__KELO_IPC__.invoke('test_emit', { event: 'smoke://ping', payload: { n: 7 } });
    const payload = await got;
    // The main window's own content: its top bar and the first board with its panes (or its empty state).
    let shown = 'none';
    for (let i = 0; i < 200 && shown === 'none'; i += 1) {
      const pane = document.querySelector('.board-surface .pane');
      const laidOut = pane && pane.getBoundingClientRect().width > 0;
      if (document.querySelector('#app .topbar') && (laidOut || document.querySelector('.board-empty'))) {
        shown = laidOut ? 'panes' : 'empty';
      } else {
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    await report(`SMOKE command=${typeof ms} event=${payload && payload.n} board=${shown}`);
  } catch (e) {
    await report(`SMOKE failed: ${e}`);
  }
})();
