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
    await report(`SMOKE command=${typeof ms} event=${payload && payload.n}`);
  } catch (e) {
    await report(`SMOKE failed: ${e}`);
  }
})();
