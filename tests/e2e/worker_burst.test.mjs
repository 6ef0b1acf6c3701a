// Commands that share their walk with idle workers, called back to back the way a page does after every folder
// load: the host must come through every burst alive and still answer a plain command afterwards.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { eventually, startHost } from './support/host.mjs';
import { openRawSocket } from './support/rawSocket.mjs';

const kFolders = 600;

/** One call; resolves with its answer frame. Frames read so far are dropped, so a long burst stays cheap. */
async function call(client, cmd, args) {
  client.nextId = (client.nextId ?? 0) + 1;
  const id = client.nextId;
  client.send(JSON.stringify({ id, cmd, args }));
  const frame = await eventually(
    () => {
      if (client.closed) throw new Error(`the host went away during ${cmd} #${id}`);
      return client.frames().find((f) => f.id === id) ?? null;
    },
    { timeout: 10000, interval: 2 },
  );
  client.messages.length = 0;
  return frame;
}

describe('back-to-back walks shared with workers', () => {
  let host;
  let client;
  const folders = [];

  before(async () => {
    host = await startHost();
    const root = path.join(host.home.root, 'tiny');
    for (let i = 0; i < kFolders; i++) {
      const folder = path.join(root, `f${i}`);
      fs.mkdirSync(path.join(folder, 'sub'), { recursive: true });
      fs.writeFileSync(path.join(folder, 'photo.png'), 'x');
      folders.push(folder);
    }
    client = await openRawSocket(host);
  });

  after(async () => {
    client?.close();
    await host?.stop();
  });

  const bursts = [
    ['calc_dir_sizes', (folder) => ({ paths: [folder] })],
    ['smart_query', (folder) => ({ rule: { categories: ['image'], recursive: true, roots: [folder] } })],
    ['search_files', (folder) => ({ root: folder, query: 'photo' })],
  ];
  for (const [cmd, argsFor] of bursts) {
    test(`${kFolders} calls of ${cmd}, each answered before the next, leave the host answering`, async () => {
      for (const folder of folders) {
        const frame = await call(client, cmd, argsFor(folder));
        assert.ok('ok' in frame, `${cmd} on ${folder} failed: ${frame.err}`);
      }
      assert.equal(host.child.exitCode, null, host.stderr());
      const plain = await call(client, 'list_dir', { path: folders[0], showHidden: false });
      assert.deepEqual(
        plain.ok.map((e) => e.name).sort(),
        ['photo.png', 'sub'],
        'a plain listing after the burst',
      );
    });
  }
});
