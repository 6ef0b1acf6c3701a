// Run by the native host in its main window for the tooltip smoke test: reports where the new-tile button
// stands (window pixels, its centre) once the top bar is drawn.
(async () => {
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await new Promise((r) => setTimeout(r, 50));
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  try {
    let button = null;
    for (let i = 0; i < 200 && !button; i += 1) {
      button = document.querySelector('#app .topbar button[title^="新建格子"]');
      if (!button) await new Promise((r) => setTimeout(r, 50));
    }
    const b = button.getBoundingClientRect();
    const r = window.devicePixelRatio || 1;
    await report(`TIP button ${Math.round((b.left + b.width / 2) * r)} ${Math.round((b.top + b.height / 2) * r)}`);
  } catch (e) {
    await report(`TIP failed: ${e}`);
  }
})();
