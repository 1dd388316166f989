import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { initControlPanel } from '../panel.js';
import { retryTiming } from '../recovery.js';
import { fakeCloud, fakePanelDocument, installBridge, jsonResponse, replaceGlobalForTest, settle, signedBundle, undoAfterEachTest, undoAfterTest } from './fakes.mjs';

const START_TIME = Date.parse('2026-12-16T08:30:00.123Z');
undoAfterEachTest();

// The panel on a fake clock, in a window (`host`) that takes events as the shell's page has; every
// retry waits the whole step (the random source gives 1).
function openPanel(host = new EventTarget()) {
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'], now: START_TIME });
  const random = retryTiming.random;
  retryTiming.random = () => 1;
  undoAfterTest(() => {
    retryTiming.random = random;
  });
  const doc = fakePanelDocument();
  replaceGlobalForTest('document', doc);
  replaceGlobalForTest('window', host);
  initControlPanel();
  const element = (id) => doc.elements.get(id);
  undoAfterTest(() => element('btn-stop').click());
  const messages = () => element('log-output').textContent.split('\n').map((line) => line.replace(/^\[[^\]]+\] /, ''));
  const tell = (command) => host.dispatchEvent(new CustomEvent('tavrelle-native', { detail: { command } }));
  return { element, messages, tell };
}

async function pass(ms) {
  mock.timers.tick(ms);
  await settle();
}

test('start while running with another token or API base applies it and syncs at once', async (t) => {
  const cases = [
    { name: 'a corrected token', api: 'http://localhost:3000', token: 'right', line: '已应用新的连接（API: http://localhost:3000），立即同步签名配方' },
    { name: 'another API base', api: 'http://127.0.0.1:3000/', token: 'wrong', line: '已应用新的连接（API: http://127.0.0.1:3000/），立即同步签名配方' },
    { name: 'the same inputs', api: '  http://localhost:3000 ', token: ' wrong ', line: null },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const { calls } = fakeCloud((platform, call) => (call.init.headers.Authorization === 'Bearer right' ? jsonResponse({ ok: true }) : jsonResponse({ ok: false }, 401)));
      const { element, messages } = openPanel();
      element('token-input').value = 'wrong';
      element('btn-start').click();
      await settle();
      assert.equal(calls.length, 4);
      element('api-base-input').value = row.api;
      element('token-input').value = row.token;
      element('btn-start').click();
      await settle();
      if (row.line === null) {
        assert.equal(calls.length, 4, 'nothing changed, nothing is sent');
        assert.equal(messages().length, 5);
        return;
      }
      assert.equal(calls.length, 8);
      assert.ok(calls.slice(4).every((call) => call.url.startsWith(row.api.replace(/\/$/, '')) && call.init.headers.Authorization === `Bearer ${row.token}`));
      assert.equal(messages()[4], row.line);
      assert.equal(messages().filter((line) => line.includes('守护进程已启动')).length, 1);
    });
  }
});

test('a cloud that is down at start and back a minute later syncs every platform with no input', async () => {
  let up = false;
  const { calls } = fakeCloud((platform) => (up ? jsonResponse({ ok: true, bundle: signedBundle(`${platform}-2`) }) : Promise.reject(new TypeError('Load failed'))));
  const { element, messages } = openPanel();
  element('btn-start').click();
  await settle();
  await pass(30000);
  assert.equal(calls.length, 8, 'tried again 30 s after the start');
  await pass(30000);
  up = true;
  await pass(60000);
  assert.equal(calls.length, 12, 'and again 60 s after that, when the cloud is back');
  assert.deepEqual(messages().slice(0, 4), ['bilibili', 'channels', 'xiaohongshu', 'douyin'].map((p) => `配方同步完成: ${p} -> v${p}-2`));
  assert.equal(element('platform-douyin-version').textContent, 'vdouyin-2');
  await pass(900000 - 120000 - 1);
  assert.equal(calls.length, 12, 'once every platform synced, only the daemon\'s timer syncs');
});

test('the shell\'s word that the network is back or the machine woke syncs a running daemon at once', async (t) => {
  for (const [command, line] of [['network-back', '网络已恢复，立即同步签名配方'], ['woke', '系统已从睡眠中唤醒，立即同步签名配方']]) {
    await t.test(command, async () => {
      const { calls } = fakeCloud();
      const { element, messages, tell } = openPanel();
      tell(command);
      await settle();
      assert.equal(calls.length, 0, 'a stopped daemon does not sync');
      assert.equal(element('log-output').textContent, '等待初始化...');
      element('btn-start').click();
      await settle();
      tell(command);
      await settle();
      assert.equal(calls.length, 8);
      assert.equal(messages()[4], line);
      element('btn-stop').click();
      tell(command);
      await settle();
      assert.equal(calls.length, 8);
    });
  }
});

test('stop ends the retries', async () => {
  const { calls } = fakeCloud(() => Promise.reject(new TypeError('Load failed')));
  const { element } = openPanel();
  element('btn-start').click();
  await settle();
  element('btn-stop').click();
  await pass(900000);
  assert.equal(calls.length, 4);
});

test('what the cloud wrote reaches the log, the card and the desktop cut short and without control characters', async () => {
  const reason = `bad\u0000\u001b[31m\nreply\u202e${'x'.repeat(1024 * 1024)}`;
  fakeCloud((platform) => (platform === 'channels' ? Promise.reject(new Error(reason)) : jsonResponse({ ok: true })));
  const bridge = installBridge({ report_sync: () => null, set_daemon_running: () => null });
  undoAfterTest(bridge.restore);
  const host = new EventTarget();
  host.__TAVRELLE_BRIDGE__ = bridge.bridge;
  const { element, messages } = openPanel(host);
  element('btn-start').click();
  await settle();
  // What is left without the control characters, of which 200 characters are shown.
  const cleaned = `bad[31mreply${'x'.repeat(1024 * 1024)}`;
  const shown = `${cleaned.slice(0, 200)}…`;
  assert.equal(messages()[1], `${`配方同步失败: channels (${cleaned}`.slice(0, 200)}…`);
  // The card adds when the failure was seen.
  assert.match(element('platform-channels-failure').textContent, new RegExp(`^${shown.replace(/[[\]]/g, '\\$&')}（\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}）$`));
  const reported = bridge.callsOf('report_sync').map((call) => call.payload.platforms.channels);
  assert.deepEqual(reported, [{ ok: false, reason: shown }]);
});
