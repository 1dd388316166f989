import { test } from 'node:test';
import assert from 'node:assert/strict';
import { healthText, localTimeText, PLATFORM_NAMES, PlatformBoard } from '../status_board.js';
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
  assert.deepEqual(row('bilibili'), ['—', '—', '<b>HTTP 401</b>（2027-01-02 03:04:05）'], 'a failure keeps the version and time of the last success');
  assert.deepEqual(row('channels'), ['v2', null, '—']);
  assert.equal(doc.getElementById('platform-weibo-failure'), null);
});

test('a success clears the failure it follows; a later failure shows its own time', () => {
  const doc = fakePanelDocument();
  const board = new PlatformBoard(doc);
  const failure = () => doc.getElementById('platform-douyin-failure').textContent;
  board.update('douyin', { ok: false, reason: 'HTTP 401' }, new Date(2027, 0, 2, 3, 0, 0));
  assert.equal(failure(), 'HTTP 401（2027-01-02 03:00:00）');
  board.update('douyin', { ok: true, version: '1.4.0' }, new Date(2027, 0, 2, 3, 15, 0));
  assert.equal(failure(), '—', 'no failure reads as current after a success');
  board.update('douyin', { ok: false, reason: '请求超时' }, new Date(2027, 0, 2, 3, 30, 0));
  assert.equal(failure(), '请求超时（2027-01-02 03:30:00）');
});

test('the health line says how many platforms fail, in Chinese, each since its first failure in a row', () => {
  const at = (minute) => new Date(2027, 0, 2, 3, minute, 0);
  const cases = [
    { name: 'none failing', failing: [], text: '各平台同步正常' },
    { name: 'one', failing: [['channels', at(0)]], text: '1 个平台同步失败：视频号（自 2027-01-02 03:00:00 起）' },
    {
      name: 'in the platforms order whatever the order of failing',
      failing: [['bilibili', at(15)], ['xiaohongshu', at(30)], ['douyin', at(0)], ['channels', at(45)]],
      text: '4 个平台同步失败：抖音（自 2027-01-02 03:00:00 起）；小红书（自 2027-01-02 03:30:00 起）；视频号（自 2027-01-02 03:45:00 起）；哔哩哔哩（自 2027-01-02 03:15:00 起）',
    },
    {
      name: 'one time for the platforms that began failing in the same second',
      failing: [['douyin', at(0)], ['xiaohongshu', new Date(2027, 0, 2, 3, 0, 0, 900)], ['channels', at(30)], ['bilibili', at(0)]],
      text: '4 个平台同步失败：抖音、小红书、哔哩哔哩（自 2027-01-02 03:00:00 起）；视频号（自 2027-01-02 03:30:00 起）',
    },
  ];
  for (const row of cases) assert.equal(healthText(new Map(row.failing)), row.text, row.name);
  assert.deepEqual(Object.keys(PLATFORM_NAMES), ['douyin', 'xiaohongshu', 'channels', 'bilibili']);
});

test('the board shows the health line from the first result on, and without one it still fills the cells', () => {
  const doc = fakePanelDocument();
  const board = new PlatformBoard(doc);
  const health = doc.getElementById('platform-health');
  assert.equal(health.hidden, true);
  board.update('douyin', { ok: false, reason: 'HTTP 500' }, new Date(2027, 0, 2, 3, 0, 0));
  board.update('douyin', { ok: false, reason: 'HTTP 500' }, new Date(2027, 0, 2, 3, 15, 0));
  assert.equal(health.hidden, false);
  assert.equal(health.textContent, '1 个平台同步失败：抖音（自 2027-01-02 03:00:00 起）');
  board.update('douyin', { ok: true, version: '2' }, new Date(2027, 0, 2, 3, 30, 0));
  assert.equal(health.textContent, '各平台同步正常');

  const bare = fakePanelDocument({ missing: ['platform-health'] });
  new PlatformBoard(bare).update('douyin', { ok: false, reason: 'HTTP 500' }, new Date(2027, 0, 2, 3, 0, 0));
  assert.equal(bare.getElementById('platform-douyin-failure').textContent, 'HTTP 500（2027-01-02 03:00:00）');
});
