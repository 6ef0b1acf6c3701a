import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  NOTES_LIMIT,
  createDownloadProgress,
  notesForDialog,
  progressReport,
} from '../../../frontend/src/app/updater/updateModel.js';

test('notes are trimmed and cut after 800 UTF-16 units, never inside a surrogate pair', () => {
  const emoji = '😀'; // two UTF-16 units
  const cases = [
    [undefined, ''],
    [' \n\t ', ''],
    ['  修复若干问题\n', '修复若干问题'],
    ['a'.repeat(NOTES_LIMIT), 'a'.repeat(NOTES_LIMIT)],
    ['a'.repeat(NOTES_LIMIT + 1), 'a'.repeat(NOTES_LIMIT) + '…'],
    // 799 units, then a pair across the limit: the whole pair goes.
    ['a'.repeat(NOTES_LIMIT - 1) + emoji + 'tail', 'a'.repeat(NOTES_LIMIT - 1) + '…'],
    // A pair that ends exactly at the limit stays whole.
    ['a'.repeat(NOTES_LIMIT - 2) + emoji + 'tail', 'a'.repeat(NOTES_LIMIT - 2) + emoji + '…'],
  ];
  for (const [notes, shown] of cases) {
    assert.equal(notesForDialog(notes), shown, JSON.stringify(notes)?.slice(0, 40));
  }
});

test('percent rounds halves up, stays null without a total above 0, and never passes 100', () => {
  const cases = [
    [null, 10, null],
    [undefined, 10, null],
    [0, 10, null],
    [200, 0, 0],
    [200, 50, 25],
    [8, 1, 13], // 12.5
    [3, 1, 33],
    [3, 2, 67],
    [100, 250, 100],
  ];
  for (const [total, received, percent] of cases)
    assert.deepEqual(progressReport(total, received), { percent }, `${received}/${total}`);
});

test('download events drive the counts; events of other kinds leave them as they are', () => {
  const progress = createDownloadProgress();
  assert.deepEqual(progress({ event: 'Started', data: { contentLength: 400 } }), { percent: 0 });
  assert.deepEqual(progress({ event: 'Progress', data: { chunkLength: 100 } }), { percent: 25 });
  assert.deepEqual(progress({ event: 'Finished' }), { percent: 25 });
  assert.deepEqual(progress({ event: 'Progress', data: { chunkLength: 500 } }), { percent: 100 });

  const unknown = createDownloadProgress();
  assert.deepEqual(unknown({ event: 'Started', data: {} }), { percent: null });
  assert.deepEqual(unknown({ event: 'Progress', data: { chunkLength: 100 } }), { percent: null });
  assert.deepEqual(unknown({ event: 'Finished' }), { percent: null });
});
