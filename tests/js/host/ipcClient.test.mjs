// The IPC client against a fake native bridge: what each wrapper sends, and how the subscriptions behave.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

const sent = [];
let nextListener = 100;
// How the fake host answers one frame; undefined = no answer (yet).
let respond = () => ({ ok: null });

const native = {
  label: 'main',
  post(text) {
    const frame = JSON.parse(text);
    sent.push(frame);
    queueMicrotask(() => {
      const answer = frame.fw === 'event.listen' && respond === defaultRespond ? { ok: nextListener++ } : respond(frame);
      if (answer !== undefined) native.receive({ id: frame.id, ...answer });
    });
  },
};
function defaultRespond() {
  return { ok: null };
}
respond = defaultRespond;
globalThis.__KELO_NATIVE__ = native;
globalThis.devicePixelRatio = 1.5;

const { startBridge } = await import('../../../frontend/src/framework/core.js');
startBridge();
const { ipc, fileSrc, onFsChanged, bindNativeDragDrop } = await import('../../../frontend/src/host/ipcClient.js');

const settle = () => new Promise((r) => setTimeout(r, 0));
const commands = () => sent.filter((f) => f.cmd).map((f) => [f.cmd, f.args]);
const listens = () => sent.filter((f) => f.fw === 'event.listen');
const unlistens = () => sent.filter((f) => f.fw === 'event.unlisten').map((f) => f.args.id);
const event = (name, payload, target) => native.receive(target ? { event: name, target, payload } : { event: name, payload });

beforeEach(() => {
  sent.length = 0;
  respond = defaultRespond;
});

describe('command wrappers', () => {
  test('each wrapper sends its command with its arguments, defaults filled in', async () => {
    const cases = [
      [() => ipc.listDir('/a', true), 'list_dir', { path: '/a', showHidden: true }],
      [() => ipc.entriesForPaths(['/a']), 'entries_for_paths', { paths: ['/a'] }],
      [() => ipc.desktopIconsSnapshot(), 'desktop_icons_snapshot', {}],
      [() => ipc.desktopViewState(), 'desktop_view_state', {}],
      [() => ipc.desktopSetViewFlags({ autoArrange: false }), 'desktop_set_view_flags', { autoArrange: false }],
      [() => ipc.desktopSetViewFlags({ snapToGrid: true, autoArrange: undefined }), 'desktop_set_view_flags', { snapToGrid: true }],
      [() => ipc.desktopSetShowIcons(false), 'desktop_set_show_icons', { show: false }],
      [() => ipc.desktopIconsMove([{ path: '/d', x: 1, y: 2 }]), 'desktop_icons_move', { items: [{ path: '/d', x: 1, y: 2 }] }],
      [() => ipc.desktopLooseGet(), 'desktop_loose_get', {}],
      [() => ipc.desktopLooseSet({ a: 1 }), 'desktop_loose_set', { data: { a: 1 } }],
      [() => ipc.desktopNativeOverlayHidden(), 'desktop_native_overlay_hidden', {}],
      [() => ipc.cursorOverOtherApp(), 'cursor_over_other_app', {}],
      [() => ipc.openWindowsSettings('display'), 'open_windows_settings', { page: 'display' }],
      [() => ipc.desktopExplorerIconSize(), 'desktop_explorer_icon_size', {}],
      [() => ipc.emptyRecycleBin(), 'empty_recycle_bin', {}],
      [() => ipc.desktopShellItems(), 'desktop_shell_items', {}],
      [() => ipc.shellItemIcon('::trash'), 'shell_item_icon', { key: '::trash', modifiedMs: 0, size: 64 }],
      [() => ipc.openShellItem('::home'), 'open_shell_item', { key: '::home' }],
      [() => ipc.pickFolder(), 'pick_folder', { title: '选择文件夹' }],
      [() => ipc.pickFolder('选'), 'pick_folder', { title: '选' }],
      [() => ipc.roots(), 'roots', {}],
      [() => ipc.knownDirs(), 'known_dirs', {}],
      [() => ipc.canonicalize('/x'), 'canonicalize', { path: '/x' }],
      [() => ipc.submitAddress('~', '/h'), 'submit_address', { input: '~', currentDir: '/h' }],
      [() => ipc.openPath('/x'), 'open_path', { path: '/x' }],
      [() => ipc.trashPaths(['/x']), 'trash_paths', { paths: ['/x'] }],
      [() => ipc.deletePaths(['/x']), 'delete_paths', { paths: ['/x'] }],
      [() => ipc.showProperties(['/x']), 'show_properties_cmd', { paths: ['/x'] }],
      [() => ipc.systemDoubleClickTime(), 'double_click_time', {}],
      [() => ipc.closePathLockers(['/x'], true), 'close_path_lockers', { paths: ['/x'], force: true }],
      [() => ipc.newFolder('/n'), 'new_folder', { path: '/n' }],
      [() => ipc.newFile('/n'), 'new_file', { path: '/n' }],
      [() => ipc.renamePath('/a', '/b'), 'rename_path', { oldPath: '/a', newPath: '/b' }],
      [() => ipc.copyPaths(['/a'], '/d'), 'copy_paths', { sources: ['/a'], destDir: '/d' }],
      [() => ipc.movePaths(['/a'], '/d'), 'move_paths', { sources: ['/a'], destDir: '/d' }],
      [() => ipc.openTerminal('/d'), 'open_terminal', { path: '/d' }],
      [() => ipc.watchDir('/d'), 'watch_dir', { path: '/d' }],
      [() => ipc.unwatchDir(), 'unwatch_dir', {}],
      [() => ipc.getThumbnail('/i.png', 5), 'get_thumbnail', { source: '/i.png', modifiedMs: 5, size: 128 }],
      [() => ipc.shellIcon('/i.exe', 5), 'shell_icon', { source: '/i.exe', modifiedMs: 5, size: 64 }],
      [() => ipc.transferEnqueue(['/a'], '/d', 'copy'), 'transfer_enqueue', { sources: ['/a'], destDir: '/d', op: 'copy', conflict: 'rename' }],
      [() => ipc.transferCancel(), 'transfer_cancel', {}],
      [() => ipc.transferCancel(3), 'transfer_cancel', { id: 3 }],
      [() => ipc.transferList(), 'transfer_list', {}],
      [() => ipc.transferDismiss(7), 'transfer_dismiss', { id: 7 }],
      [() => ipc.shellMenuItems(['/a'], 1, 2), 'shell_menu_items', { paths: ['/a'], x: 1, y: 2, extended: false }],
      [() => ipc.shellMenuBackground('/d', 1, 2, null), 'shell_menu_background', { folder: '/d', x: 1, y: 2, custom: [] }],
      [() => ipc.shellMenuBackground('/d', 1, 2), 'shell_menu_background', { folder: '/d', x: 1, y: 2, custom: [] }],
      [() => ipc.shellMenuDesktopBackground('/dk', 3, 4, null), 'shell_menu_desktop_background', { desktopPath: '/dk', x: 3, y: 4, custom: [] }],
      [() => ipc.pruneThumbnails(), 'prune_thumbnails', { keep: 800 }],
      [() => ipc.readFileMeta('/f'), 'read_file_meta', { path: '/f' }],
      [() => ipc.calcDirSizes(['/d']), 'calc_dir_sizes', { paths: ['/d'] }],
      [() => ipc.calcDirSizes(['/d'], { fresh: true }), 'calc_dir_sizes', { paths: ['/d'], fresh: true }],
      [() => ipc.cancelDirSizes(), 'cancel_dir_sizes', {}],
      [() => ipc.searchFiles('/r', 'q'), 'search_files', { root: '/r', query: 'q', limit: 300, skipHidden: true }],
      [() => ipc.smartQuery({ roots: ['/r'] }), 'smart_query', { rule: { roots: ['/r'] } }],
      [() => ipc.autostartGet(), 'autostart_get', {}],
      [() => ipc.autostartSet(true), 'autostart_set', { enabled: true }],
      [() => ipc.desktopRecoverTiles(), 'desktop_recover_tiles', {}],
      [() => ipc.clipboardSetFiles(['/a'], true), 'clipboard_set_files', { paths: ['/a'], cut: true }],
      [() => ipc.clipboardGetFiles(), 'clipboard_get_files', {}],
      [() => ipc.dragOut(['/a']), 'drag_out', { paths: ['/a'], forceCopy: false }],
    ];
    for (const [run, cmd, args] of cases) {
      sent.length = 0;
      await run();
      assert.deepEqual(commands(), [[cmd, args]], cmd);
    }
    // Every wrapper of the object is covered above (fileSrc calls no command).
    const covered = new Set(cases.map(([run]) => run.toString().match(/ipc\.(\w+)/)[1]));
    assert.deepEqual(Object.keys(ipc).filter((k) => k !== 'fileSrc' && !covered.has(k)), []);
    assert.equal(Object.keys(ipc).length, 58, '57 command wrappers and fileSrc');
  });

  test('listDir with an empty path resolves with an empty list and sends nothing', async () => {
    assert.deepEqual(await ipc.listDir('', false), []);
    assert.deepEqual(sent, []);
  });

  test('answers and rejections pass through unchanged', async () => {
    respond = () => ({ ok: { entries: [1, 2] } });
    assert.deepEqual(await ipc.roots(), { entries: [1, 2] });
    respond = () => ({ err: '路径不存在' });
    await assert.rejects(ipc.openPath('/gone'), (error) => error === '路径不存在');
  });

  test('two calls may settle in the other order, each with its own answer', async () => {
    const held = [];
    respond = (frame) => {
      held.push(frame);
      return undefined;
    };
    const first = ipc.canonicalize('/one');
    const second = ipc.canonicalize('/two');
    await settle();
    native.receive({ id: held[1].id, ok: 'two' });
    native.receive({ id: held[0].id, ok: 'one' });
    assert.deepEqual(await Promise.all([first, second]), ['one', 'two']);
  });

  test('a listing in parts: each part to onPart as it arrives, in order, then the whole value', async () => {
    const held = [];
    respond = (frame) => {
      held.push(frame);
      return undefined;
    };
    const seen = [];
    const listing = ipc.listDir('/big', false, { onPart: (part) => seen.push(part) });
    // Taken without onPart, the same parts only join into the answer.
    const plain = ipc.listDir('/big', false);
    // An answer that comes whole reaches nobody's onPart.
    const small = ipc.listDir('/small', false, { onPart: (part) => seen.push(['small', part]) });
    await settle();
    assert.deepEqual(held.map((f) => f.args), [
      { path: '/big', showHidden: false },
      { path: '/big', showHidden: false },
      { path: '/small', showHidden: false },
    ]);
    const [big, other, little] = held.map((f) => f.id);
    native.receive({ id: big, part: [1, 2] });
    assert.deepEqual(seen, [[1, 2]], 'handed over on arrival');
    native.receive({ event: 'fs://changed', payload: '/big' });
    native.receive({ id: big, part: [3] });
    native.receive({ id: other, part: [1, 2] });
    native.receive({ id: little, ok: [9] });
    native.receive({ id: big, ok: [4, 5] });
    native.receive({ id: other, ok: [3] });
    assert.deepEqual(seen, [[1, 2], [3]]);
    assert.deepEqual(await listing, [1, 2, 3, 4, 5]);
    assert.deepEqual(await plain, [1, 2, 3]);
    assert.deepEqual(await small, [9]);
  });

  test('an onPart that throws leaves the answer whole', async (t) => {
    t.mock.method(console, 'error', () => {});
    respond = (frame) => {
      queueMicrotask(() => {
        native.receive({ id: frame.id, part: ['a'] });
        native.receive({ id: frame.id, part: ['b'] });
        native.receive({ id: frame.id, ok: ['c'] });
      });
      return undefined;
    };
    let calls = 0;
    const answer = ipc.listDir('/big', true, {
      onPart: () => {
        calls += 1;
        throw new Error('drawing failed');
      },
    });
    assert.deepEqual(await answer, ['a', 'b', 'c']);
    assert.equal(calls, 2);
  });

  test('fileSrc carries the whole path as one percent-encoded component and calls nothing', () => {
    const url = fileSrc('/home/u/a b/#1?.png');
    assert.ok(url.endsWith('/' + encodeURIComponent('/home/u/a b/#1?.png')), url);
    assert.deepEqual(sent, []);
  });

  test('fileSrc of a name that is not UTF-8 carries its bytes; no other lone surrogate names a file', () => {
    const cases = [
      ['/d/x\uDCFF.png', '%2Fd%2Fx%FF.png'],
      ['/d/caf\uDCE9 \uDC80.png', '%2Fd%2Fcaf%E9%20%80.png'],
      ['/d/x\uFFFD.png', '%2Fd%2Fx%EF%BF%BD.png'], // a real U+FFFD is its own UTF-8
      ['/d/\uD83D\uDE00.png', '%2Fd%2F%F0%9F%98%80.png'], // a pair is one character
      ['/d/\uD83D.png', '%2Fd%2F%EF%BF%BD.png'],
      ['/d/\uDC7F.png', '%2Fd%2F%EF%BF%BD.png'],
    ];
    for (const [path, encoded] of cases) assert.ok(fileSrc(path).endsWith(`/${encoded}`), `${path}: ${fileSrc(path)}`);
    assert.deepEqual(sent, []);
  });
});

describe('subscriptions', () => {
  test('onFsChanged hands each payload to the handler; the returned function ends it', async () => {
    const seen = [];
    const stop = onFsChanged((p) => seen.push(p));
    await settle();
    assert.deepEqual(listens().map((f) => f.args), [{ event: 'fs://changed' }]);
    event('fs://changed', '/home/u/docs');
    stop();
    event('fs://changed', '/home/u/later');
    assert.deepEqual(seen, ['/home/u/docs']);
    await settle();
    assert.equal(unlistens().length, 1);
  });

  test('a subscription ended before it is in place ends as soon as it arrives', async () => {
    const seen = [];
    const stop = onFsChanged((p) => seen.push(p));
    stop();
    await settle();
    await settle();
    event('fs://changed', '/x');
    assert.deepEqual(seen, []);
    assert.equal(unlistens().length, 1);
  });

  test('a failed subscription is reported to nobody', async () => {
    respond = () => ({ err: 'refused' });
    const stop = onFsChanged(() => {});
    await settle();
    stop();
  });
});

describe('bindNativeDragDrop', () => {
  function recorder() {
    const calls = [];
    return {
      calls,
      over: (p) => calls.push(['over', p]),
      drop: (d) => calls.push(['drop', d]),
      leave: () => calls.push(['leave']),
    };
  }

  test('a drop reaches the target in page pixels, for this window only', async () => {
    const target = recorder();
    const unbind = bindNativeDragDrop(target);
    await settle();
    assert.deepEqual(
      listens().map((f) => f.args),
      ['enter', 'over', 'drop', 'leave'].map((k) => ({ event: `window://drag-${k}`, target: 'main' })),
    );
    event('window://drag-drop', { paths: ['/a'], position: { x: 300, y: 150 } }, 'board-other');
    event('window://drag-drop', { paths: ['/a', '/b'], position: { x: 300, y: 150 } }, 'main');
    assert.deepEqual(target.calls, [['drop', { paths: ['/a', '/b'], position: { x: 200, y: 100 } }]]);
    unbind();
    await settle();
    assert.equal(unlistens().length, 4);
  });

  test('a drag that enters and leaves calls over, then leave, and never drop', async () => {
    const target = recorder();
    const unbind = bindNativeDragDrop(target);
    await settle();
    event('window://drag-enter', { paths: ['/a'], position: { x: 15, y: 30 } }, 'main');
    event('window://drag-over', { position: { x: 30, y: 45 } }, 'main');
    event('window://drag-leave', null, 'main');
    assert.deepEqual(target.calls, [['over', { x: 10, y: 20 }], ['over', { x: 20, y: 30 }], ['leave']]);
    unbind();
  });

  test('a subscription that fails is skipped; the others still work and nothing throws', async () => {
    let n = 0;
    respond = (frame) => (frame.fw === 'event.listen' ? (frame.args.event.endsWith('over') ? { err: 'no' } : { ok: 900 + n++ }) : { ok: null });
    const target = recorder();
    const unbind = bindNativeDragDrop(target);
    await settle();
    event('window://drag-over', { position: { x: 3, y: 3 } }, 'main');
    event('window://drag-leave', null, 'main');
    assert.deepEqual(target.calls, [['leave']]);
    unbind();
    await settle();
    assert.deepEqual(unlistens().sort(), [900, 901, 902]);
  });
});
