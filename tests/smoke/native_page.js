// Run by the native host in its main window when the smoke test asks for it: a command round trip and an
// event, reported back on the host's standard output; then, on the board of two folder tiles the test wrote,
// the first row of the first pane is selected with the next two, the other pane made active, and the place
// of the middle row reported, so that the test presses Ctrl and clicks it there, as a user would.
(async () => {
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await new Promise((r) => setTimeout(r, 50));
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  try {
    const ms = await window.__KELO_IPC__.invoke('double_click_time');
    const got = new Promise((resolve) => {
      window.__KELO_IPC__.listen('smoke://ping', (e) => resolve(e.payload));
    });
    await pause(100);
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
        await pause(100);
      }
    }
    // Kelo's own window has no system frame: the page's buttons are the window's only ones.
    const buttons = [...document.querySelectorAll('#app .topbar .win-btn')].map((button) => button.title).join(',');
    await report(`SMOKE command=${typeof ms} event=${payload && payload.n} board=${shown} buttons=${buttons}`);
    await firstClick(report, pause);
  } catch (e) {
    await report(`SMOKE failed: ${e}`);
  }
})();

async function firstClick(report, pause) {
  const pane = (id) => document.querySelector(`.float-tile[data-tile="${id}"] .pane`);
  const row = (name) => [...pane('a').querySelectorAll('.vrow')].find((node) => node.querySelector('.file-name')?.textContent === name);
  const selected = () => [...pane('a').querySelectorAll('.vrow.selected .file-name')].map((node) => node.textContent).sort().join(',');
  for (let i = 0; i < 100 && !(row('c.txt') && pane('b')); i += 1) await pause(100);
  if (!row('c.txt')) {
    await report('CLICK failed: the first pane shows no c.txt');
    return;
  }
  // Made with the page's own events: what is judged is the one real click that follows.
  const press = (target, ctrlKey) => {
    const box = target.getBoundingClientRect();
    const at = { bubbles: true, cancelable: true, button: 0, ctrlKey, clientX: box.left + 20, clientY: box.top + box.height / 2 };
    for (const type of ['mousedown', 'mouseup', 'click']) target.dispatchEvent(new MouseEvent(type, at));
  };
  ['a.txt', 'b.txt', 'c.txt'].forEach((name, i) => press(row(name), i > 0));
  await pause(300);
  press(pane('b').querySelector('.pane-list'), false);
  for (let i = 0; i < 50 && !pane('b').classList.contains('active'); i += 1) await pause(100);
  await pause(500);
  const before = selected();
  const box = row('b.txt').querySelector('.file-name').getBoundingClientRect();
  const r = window.devicePixelRatio || 1;
  await report(`CLICK at ${Math.round((box.left + box.width / 2) * r)} ${Math.round((box.top + box.height / 2) * r)} ${before}`);
  for (let i = 0; i < 100 && selected() === before; i += 1) await pause(100);
  await pause(300);
  await report(`CLICK selected=${selected()} active=${pane('a').classList.contains('active') ? 'a' : 'b'}`);
}
