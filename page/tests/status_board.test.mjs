import { test } from 'node:test';
import assert from 'node:assert/strict';
import { localTimeText, PlatformBoard } from '../status_board.js';
import { fakePanelDocument } from './fakes.mjs';

test('local time text pads every field', () => {
  assert.equal(localTimeText(new Date(2027, 0, 2, 3, 4, 5)), '2027-01-02 03:04:05');
});

test('the board writes each outcome into its own cells as text and skips what it cannot find', () => {
  const doc = fakePanelDocument({ missing: ['platform-channels-synced'] });
  const board = new PlatformBoard(doc);
  const when = new Date(2027, 0, 2, 3, 4, 5);
  board.update('douyin', { ok: true, version: '1.4.0' }, when);
  board.update('xiaohongshu', { ok: true, version: 'none' }, when);
  board.update('bilibili', { ok: false, reason: '<b>HTTP 401</b>' }, when);
  board.update('channels', { ok: true, version: 2 }, when);
  board.update('weibo', { ok: false, reason: 'HTTP 500' }, when);
  const row = (platform) => ['version', 'synced', 'failure'].map((column) => doc.getElementById(`platform-${platform}-${column}`)?.textContent ?? null);
  assert.deepEqual(row('douyin'), ['v1.4.0', '2027-01-02 03:04:05', '—']);
  assert.deepEqual(row('xiaohongshu'), ['无', '2027-01-02 03:04:05', '—']);
  assert.deepEqual(row('bilibili'), ['—', '—', '<b>HTTP 401</b>'], 'a failure keeps the version and time of the last success');
  assert.deepEqual(row('channels'), ['v2', null, '—']);
  assert.equal(doc.getElementById('platform-weibo-failure'), null);
});
