// Run by the native host in its main window for bench/fileops/native.sh: each turn of each work waits for the
// script's go file (the script has made the turn's files and, in odd turns, timed its tool first), does the
// work as the page asks for it, and prints how long it took. window.__KELO_BENCH__ = { work, far, go, sizes,
// count, turns } is set by the script before this one.
(async () => {
  for (let i = 0; i < 100 && !window.__KELO_IPC__; i += 1) await new Promise((r) => setTimeout(r, 50));
  const ipc = window.__KELO_IPC__;
  const report = (line) => ipc.invoke('test_print', { line });
  const { work, far, go, sizes, count, turns } = window.__KELO_BENCH__;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const goFile = async (name) => {
    const path = `${go}/go-${name}`;
    while (!(await ipc.invoke('entries_for_paths', { paths: [path] })).length) await sleep(20);
  };
  // From transfer_enqueue to the job's final update reaching the page.
  const transfer = async (sources, destDir, op) => {
    let end;
    const ended = new Promise((resolve) => (end = resolve));
    let updates = 0;
    const off = await ipc.listen('transfer://update', ({ payload }) => {
      updates += 1;
      if (payload.status !== 'queued' && payload.status !== 'running') end(payload);
    });
    const start = performance.now();
    await ipc.invoke('transfer_enqueue', { sources, destDir, op });
    const job = await ended;
    const ms = performance.now() - start;
    off();
    await ipc.invoke('transfer_dismiss', { id: job.id });
    return `ms=${ms.toFixed(1)} status=${job.status} updates=${updates}`;
  };
  const timed = async (work) => {
    const start = performance.now();
    const answer = await work();
    return { ms: performance.now() - start, answer };
  };
  const files = (folder) => Array.from({ length: count }, (_, i) => `${folder}/f${i}.txt`);
  const works = {
    copy: (t) => transfer([`${work}/large/big.bin`], `${work}/large-dest${t}`, 'copy'),
    remove: async (t) => {
      const { ms, answer } = await timed(() => ipc.invoke('delete_paths', { paths: [`${work}/tree${t}`] }));
      return `ms=${ms.toFixed(1)} failed=${answer.failed.length}`;
    },
    move: (t) => transfer(files(`${work}/move${t}`), `${far}/dest${t}`, 'move'),
    sizes: async (t) => {
      const paths = Array.from({ length: 40 }, (_, i) => `${sizes}${t}/d${String(i).padStart(2, '0')}`);
      const { ms, answer } = await timed(() => ipc.invoke('calc_dir_sizes', { paths }));
      // A request cut short by another (a pane's) answers only the folders it finished: no time of the work.
      const missing = paths.filter((p) => !answer.some((r) => r.path === p));
      if (missing.length) throw new Error(`sizes turn ${t}: the answer lacks ${missing.length} of ${paths.length} folders`);
      return `ms=${ms.toFixed(1)} folders=${answer.length}`;
    },
  };
  try {
    for (const [name, run] of Object.entries(works)) {
      for (let t = 0; t < turns; t += 1) {
        await goFile(`${name}-${t}`);
        await report(`FILEOPS ${name} turn=${t} ${await run(t)}`);
      }
    }
    await report('FILEOPS end');
  } catch (e) {
    await report(`FILEOPS failed: ${e}`);
  }
})();
