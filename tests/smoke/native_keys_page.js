// Run by the native host in its main window for the keys smoke test: reports where the test should click (window
// pixels: the list of tile "tabs", the names of "Public" and "plan.txt") and the double-click time, and from then
// on every change of what the test looks at, one line each: the tab shown in tile "tabs" and how many it has, the
// entries listed and selected in tile "place", whether a drag of files is under way, the focused field with its text, and each key press as the
// web view names it.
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
  const tile = (id) => `.float-tile[data-tile="${id}"]`;
  try {
    window.addEventListener('keydown', (e) => report(`KEYS key ${e.key} ${e.code}`), true);
    await shown(`${tile('tabs')} .tab.active`);
    const name = await shown(`${tile('place')} .vrow .file-name`);
    const plan = await shown(`${tile('place')} .vrow[data-path$="plan.txt"] .file-name`);
    const list = document.querySelector(`${tile('tabs')} .pane-list`).getBoundingClientRect();
    const r = window.devicePixelRatio || 1;
    await report(`KEYS list ${Math.round((list.left + 30) * r)} ${Math.round((list.bottom - 20) * r)}`);
    await report(`KEYS public ${centre(name)} ${name.textContent}`);
    await report(`KEYS plan ${centre(plan)} ${plan.textContent}`);
    await report(`KEYS doubleclick ${await ipc.invoke('double_click_time')}`);
    const last = {};
    const watch = async (what, read) => {
      const now = read();
      if (now === last[what]) return;
      last[what] = now;
      await report(`KEYS ${what} ${now}`);
    };
    for (;;) {
      await watch('tab', () => document.querySelector(`${tile('tabs')} .tab.active`)?.dataset.index ?? '-');
      await watch('selected', () =>
        [...document.querySelectorAll(`${tile('place')} .vrow.selected .file-name`)].map((n) => n.textContent).join(','),
      );
      await watch('tabcount', () => document.querySelectorAll(`${tile('tabs')} .tab`).length);
      await watch('rows', () =>
        [...document.querySelectorAll(`${tile('place')} .vrow .file-name`)].map((n) => n.textContent).join(','),
      );
      await watch('dragging', () => document.body.classList.contains('is-dragging'));
      await watch('focus', () => {
        const active = document.activeElement;
        const where = active?.closest?.('.float-tile')?.dataset.tile ?? '-';
        return `${where} ${active?.className || active?.tagName} ${active?.value ?? ''}`;
      });
      await new Promise((r) => setTimeout(r, 50));
    }
  } catch (e) {
    await report(`KEYS failed: ${e}`);
  }
})();
