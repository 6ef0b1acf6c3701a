// Run by the native host in its main window for the drag smoke test. Each of the first five presses in the page
// starts a system drag of the test's file (press n, copy-only from the second on; the fifth a file from outside
// the home folder), and its answer is reported on standard output; files dropped on the page, from the other
// program or from a drag of ours that came back, are reported as the bridge's events reach it. The presses
// after them are the pane's own: the page reports where the rows of "b.txt" and "sub" are once the pane lists
// them, with the double-click time, and, at each F9, the folder the pane shows and whether a rename field is open.
(async () => {
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await new Promise((r) => setTimeout(r, 50));
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  try {
    const dirs = await ipc.invoke('known_dirs');
    const file = `${dirs.home}/drag me.txt`;
    const returning = `${dirs.home.replace(/\/[^/]+$/, '')}/elsewhere/back in.txt`;
    await ipc.invoke('new_file', { path: file }).catch(() => {});
    const seen = [];
    for (const [type, name] of [
      ['enter', 'window://drag-enter'],
      ['over', 'window://drag-over'],
      ['drop', 'window://drag-drop'],
      ['leave', 'window://drag-leave'],
    ]) {
      await ipc.listen(
        name,
        (e) => {
          if (type === 'drop') {
            const kinds = [...new Set(seen)].join(',');
            report(`NATIVE drop paths=${JSON.stringify(e.payload.paths)} before=${kinds} at=${location.href}`);
          } else if (type === 'leave') {
            // Each drag over the page since the last one left it: drags of ours pass over it too.
            seen.length = 0;
          } else seen.push(type);
        },
        { target: 'main' },
      );
    }
    let round = 0;
    document.addEventListener('pointerdown', async () => {
      round += 1;
      const n = round;
      await report(`DRAG pressed ${n}`);
      if (n > 5) return;
      try {
        const paths = n >= 5 ? [returning] : [file, `${dirs.home}/missing`];
        const answer = await ipc.invoke('drag_out', { paths, forceCopy: n >= 2 });
        await report(`DRAG answer ${n} started=${answer.started} effect=${answer.effect}`);
      } catch (e) {
        await report(`DRAG answer ${n} failed: ${e}`);
      }
    });
    // The folder of the pane the drops land on: the last crumb of the first pane.
    let folder = '';
    for (let i = 0; i < 100 && !folder; i += 1) {
      const crumbs = document.querySelectorAll('.board-surface .pane .crumb[data-path]');
      folder = crumbs.length ? crumbs[crumbs.length - 1].dataset.path : '';
      if (!folder) await new Promise((r) => setTimeout(r, 100));
    }
    await report(`DRAG pane folder=${folder}`);
    window.addEventListener(
      'keydown',
      (e) => {
        if (e.key !== 'F9') return;
        const crumbs = document.querySelectorAll('.board-surface .pane .crumb[data-path]');
        const shown = crumbs.length ? crumbs[crumbs.length - 1].dataset.path : '';
        report(`DRAG shown folder=${shown} renaming=${document.querySelectorAll('.rename-input').length}`);
      },
      true,
    );
    await report(`DRAG armed file=${file}`);
    // Window pixels of the rows' names, once the pane lists them all: both measured in one go, since the
    // row of a folder listed later sorts above the files and moves them down.
    const rowsAt = async (names) => {
      for (;;) {
        const boxes = names.map((name) =>
          document
            .querySelector(`.board-surface .pane .vrow[data-path="${folder}/${name}"] .file-name`)
            ?.getBoundingClientRect(),
        );
        if (boxes.every((box) => box && box.width > 0)) {
          const r = window.devicePixelRatio || 1;
          return boxes
            .map((box) => `${Math.round((box.left + Math.min(box.width / 2, 30)) * r)} ${Math.round((box.top + box.height / 2) * r)}`)
            .join(' ');
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    };
    await report(`DRAG doubleclick ${await ipc.invoke('double_click_time')}`);
    await report(`DRAG rows ${await rowsAt(['b.txt', 'sub'])}`);
  } catch (e) {
    await report(`DRAG failed: ${e}`);
  }
})();
