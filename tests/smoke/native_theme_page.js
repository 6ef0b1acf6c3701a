// Run by the native host in its main window for the theme smoke test: reports whether the page takes the
// dark look and the background it paints, once the page is up and again at every change of the scheme.
(async () => {
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await new Promise((r) => setTimeout(r, 50));
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  const query = matchMedia('(prefers-color-scheme: dark)');
  const look = () => `dark=${query.matches} background=${getComputedStyle(document.body).backgroundColor}`;
  try {
    for (let i = 0; i < 200 && !document.querySelector('#app .topbar'); i += 1) await new Promise((r) => setTimeout(r, 50));
    query.addEventListener('change', () => report(`THEME changed ${look()}`));
    await report(`THEME first ${look()}`);
  } catch (e) {
    await report(`THEME failed: ${e}`);
  }
})();
