// Run by the native host in its main window for the tooltip smoke test: reports where the new-tile button, the
// maximise button and the board button stand (window pixels, their centres) once the top bar is drawn, and the
// first board row's "画板操作" button once the board panel has been opened.
(async () => {
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await new Promise((r) => setTimeout(r, 50));
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  const centre = (node) => {
    const b = node.getBoundingClientRect();
    const r = window.devicePixelRatio || 1;
    return `${Math.round((b.left + b.width / 2) * r)} ${Math.round((b.top + b.height / 2) * r)}`;
  };
  const shown = async (selector) => {
    for (let i = 0; i < 600; i += 1) {
      const node = document.querySelector(selector);
      if (node && node.getBoundingClientRect().width > 0) return node;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`nothing shows ${selector}`);
  };
  try {
    await report(`TIP button ${centre(await shown('#app .topbar button[title^="新建格子"]'))}`);
    await report(`TIP maximize ${centre(await shown('#app .win-maximize'))}`);
    await report(`TIP boards ${centre(await shown('#app .fav-btn'))}`);
    await report(`TIP more ${centre(await shown('.fav-panel .fav-more'))}`);
  } catch (e) {
    await report(`TIP failed: ${e}`);
  }
})();
