// Run by the native host in its main window for bench/copy/native.sh: the paste of many files given one by
// one, as the page sends it, timed from transfer_enqueue to the job's last update reaching the page, with how
// often the transfer centre's progress line changed meanwhile. window.__KELO_BENCH__ = { src, dest, count,
// turns } is set by the script before this one.
(async () => {
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await new Promise((r) => setTimeout(r, 50));
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  const { src, dest, count, turns } = window.__KELO_BENCH__;
  const sources = [];
  for (let i = 0; i < count; i += 1) sources.push(`${src}/f${i}.txt`);
  try {
    for (let turn = 0; turn < turns; turn += 1) {
      const changes = [];
      let last = '';
      const watch = setInterval(() => {
        const meta = document.querySelector('.tc-item:last-child .tc-item-meta span')?.textContent ?? '';
        if (meta !== last) changes.push(performance.now());
        last = meta;
      }, 20);
      let updates = 0;
      let end;
      const ended = new Promise((resolve) => {
        end = resolve;
      });
      const off = await ipc.listen('transfer://update', (frame) => {
        updates += 1;
        if (frame.payload.status !== 'queued' && frame.payload.status !== 'running') end(frame.payload);
      });
      const start = performance.now();
      await ipc.invoke('transfer_enqueue', { sources, destDir: `${dest}${turn}`, op: 'copy' });
      const job = await ended;
      const ms = performance.now() - start;
      await new Promise((r) => setTimeout(r, 100));
      clearInterval(watch);
      off();
      await ipc.invoke('transfer_dismiss', { id: job.id });
      let gap = 0;
      for (let i = 1; i < changes.length; i += 1) gap = Math.max(gap, changes[i] - changes[i - 1]);
      await report(
        `COPY turn=${turn} ms=${ms.toFixed(1)} status=${job.status} results=${job.results?.length ?? 0} ` +
          `updates=${updates} changes=${changes.length} gap=${gap.toFixed(0)}`,
      );
    }
    await report('COPY end');
  } catch (e) {
    await report(`COPY failed: ${e}`);
  }
})();
