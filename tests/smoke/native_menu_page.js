// Run by the native host in its main window for the menu smoke test: a real shell menu on a file, the copy
// item chosen by the test through the keyboard, and what reached the clipboard, reported on standard output.
(async () => {
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await new Promise((r) => setTimeout(r, 50));
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  try {
    const dirs = await ipc.invoke('known_dirs');
    const file = `${dirs.home}/smoke menu.txt`;
    await ipc.invoke('new_file', { path: file });
    const answer = ipc.invoke('shell_menu_items', { paths: [file], x: 300, y: 300 });
    await report('MENU open');
    const result = await answer;
    const clip = await ipc.invoke('clipboard_get_files');
    await report(`MENU shown=${result.shown} clipboard=${JSON.stringify(clip.paths)} cut=${clip.cut}`);
  } catch (e) {
    await report(`MENU failed: ${e}`);
  }
})();
