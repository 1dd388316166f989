import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { initControlPanel } from '../panel.js';
import { fakeCloud, fakePanelDocument, jsonResponse, replaceGlobalForTest, settle, signedBundle, undoAfterEachTest, undoAfterTest } from './fakes.mjs';

const START_TIME = Date.parse('2026-12-16T08:30:00.123Z');
undoAfterEachTest();

const cloud = (respond = () => jsonResponse({ ok: true })) => fakeCloud(respond);

function openPanel(options) {
  mock.timers.enable({ apis: ['setInterval', 'Date'], now: START_TIME });
  const doc = fakePanelDocument(options);
  replaceGlobalForTest('document', doc);
  initControlPanel();
  const element = (id) => doc.elements.get(id);
  const logLines = () => element('log-output').textContent.split('\n');
  // Stop any daemon a test left running so its timer cannot outlive the test.
  undoAfterTest(() => element('btn-stop')?.click());
  return { element, logLines };
}

test('without a document the panel does nothing', () => {
  assert.equal('document' in globalThis, false);
  assert.equal(initControlPanel(), undefined);
});

test('on load the panel shows its defaults and starts nothing', async () => {
  const { calls } = cloud();
  const { element } = openPanel();
  await settle();
  assert.equal(element('api-base-input').value, 'http://localhost:3000');
  assert.equal(element('token-input').value, '');
  assert.equal(element('status-badge').textContent, '待启动');
  assert.equal(element('log-output').textContent, '等待初始化...');
  assert.equal(calls.length, 0);
});

test('a restart named in the fragment is the first log line and the fragment goes; nothing else is read', async (t) => {
  const cases = [
    { name: 'crashed', hash: '#restarted=crashed', line: '页面已重新启动：页面进程意外退出', replaced: true },
    { name: 'memory', hash: '#restarted=memory', line: '页面已重新启动：页面进程超出内存上限', replaced: true },
    {
      name: 'repeated',
      hash: '#restarted=repeated',
      line: '页面已重新启动：页面进程 10 分钟内多次意外退出，已停止自动同步；确认云端正常后请点击“启动守护进程”',
      replaced: true,
    },
    { name: 'no fragment', hash: '', line: null, replaced: false },
    { name: 'unknown reason', hash: '#restarted=toString', line: null, replaced: false },
    { name: 'markup', hash: '#restarted=<b>x</b>', line: null, replaced: false },
    { name: 'other fragment', hash: '#top', line: null, replaced: false },
  ];
  for (const row of cases) {
    await t.test(row.name, () => {
      const replaced = [];
      replaceGlobalForTest('location', { hash: row.hash, pathname: '/index.html', search: '' });
      replaceGlobalForTest('history', { replaceState: (...args) => replaced.push(args) });
      const { element, logLines } = openPanel();
      if (row.line === null) {
        assert.equal(element('log-output').textContent, '等待初始化...');
      } else {
        assert.deepEqual(logLines(), [`[2026-12-16T08:30:00.123Z] ${row.line}`]);
      }
      assert.deepEqual(replaced, row.replaced ? [[null, '', '/index.html']] : []);
    });
  }
});

test('start applies the trimmed inputs, logs with UTC stamps newest first and never logs the token', async (t) => {
  const cases = [
    { name: 'inputs as loaded', api: null, token: '', base: 'http://localhost:3000', auth: undefined },
    { name: 'blank api input', api: '   \t', token: '', base: 'http://localhost:3000', auth: undefined },
    { name: 'padded api and token', api: '  https://cloud.example.com/  ', token: '  s3cr3t-t0ken ', base: 'https://cloud.example.com/', auth: 'Bearer s3cr3t-t0ken' },
    { name: 'complete bearer value', api: 'http://localhost:4100', token: 'Bearer s3cr3t-t0ken', base: 'http://localhost:4100', auth: 'Bearer s3cr3t-t0ken' },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const { calls } = cloud((platform) => jsonResponse({ ok: true, bundle: signedBundle(`${platform}-1`) }));
      const { element, logLines } = openPanel();
      if (row.api !== null) element('api-base-input').value = row.api;
      element('token-input').value = row.token;
      element('btn-start').click();
      assert.equal(element('status-badge').textContent, '运行中');
      await settle();
      const stamp = '[2026-12-16T08:30:00.123Z] ';
      assert.deepEqual(logLines(), [
        `${stamp}配方同步完成: bilibili -> vbilibili-1`,
        `${stamp}配方同步完成: channels -> vchannels-1`,
        `${stamp}配方同步完成: xiaohongshu -> vxiaohongshu-1`,
        `${stamp}配方同步完成: douyin -> vdouyin-1`,
        `${stamp}守护进程已启动（API: ${row.base}）`,
      ]);
      const origin = row.base.replace(/\/$/, '');
      assert.deepEqual(calls.map((call) => call.url.split('?')[0]), Array(4).fill(`${origin}/api/local-assistant/recipes/latest`));
      assert.ok(calls.every((call) => call.init.headers.Authorization === row.auth));
      assert.equal(element('api-base-input').value, row.api ?? 'http://localhost:3000', 'the input is left as typed');
      assert.ok(!element('log-output').textContent.includes('s3cr3t'), 'the token must not reach the log');
    });
  }
});

test('each log line carries the time of its own message', async () => {
  cloud();
  const { element, logLines } = openPanel();
  element('btn-start').click();
  await settle();
  mock.timers.tick(61000);
  element('btn-stop').click();
  assert.equal(logLines()[0], '[2026-12-16T08:31:01.123Z] 守护进程已停止');
});

test('the log keeps the newest 80 lines', async () => {
  let served = 0;
  cloud(() => {
    served += 1;
    return jsonResponse({ ok: true, bundle: signedBundle(String(served)) });
  });
  const { element, logLines } = openPanel();
  element('btn-start').click();
  await settle();
  for (let round = 0; round < 19; round += 1) {
    element('btn-sync-recipes').click();
    await settle();
  }
  assert.equal(served, 80);
  const lines = logLines();
  assert.equal(lines.length, 80, 'start line plus 80 sync lines leaves 80');
  assert.ok(!lines.some((line) => line.includes('守护进程已启动')), 'the first message is gone');
  assert.match(lines[0], /配方同步完成: bilibili -> v80$/);
  assert.match(lines[79], /配方同步完成: douyin -> v1$/);
});

test('the log is written as text, never as markup', async () => {
  cloud(() => Promise.reject(new Error('<img src=x onerror=alert(1)>')));
  const { element, logLines } = openPanel();
  element('btn-sync-recipes').click();
  await settle();
  assert.match(logLines()[0], /配方同步失败: bilibili \(<img src=x onerror=alert\(1\)>\)$/);
});

test('sync before any start uses the defaults whatever the inputs hold', async () => {
  const { calls } = cloud();
  const { element, logLines } = openPanel();
  element('api-base-input').value = 'https://elsewhere.example.com';
  element('token-input').value = 'typed-but-not-applied';
  element('btn-sync-recipes').click();
  await settle();
  assert.equal(element('status-badge').textContent, '待启动');
  assert.equal(calls.length, 4);
  assert.ok(calls.every((call) => call.url.startsWith('http://localhost:3000/api/') && !('Authorization' in call.init.headers)));
  assert.equal(logLines().length, 4);
});

test('the badge follows the clicks and sync uses the configuration of the last start', async () => {
  const { calls } = cloud();
  const { element, logLines } = openPanel();
  element('btn-stop').click();
  assert.equal(element('status-badge').textContent, '已停止');
  assert.equal(element('log-output').textContent, '等待初始化...', 'stop while stopped logs nothing');
  element('token-input').value = 'first';
  element('btn-start').click();
  await settle();
  element('token-input').value = 'second';
  element('btn-start').click();
  assert.equal(element('status-badge').textContent, '运行中');
  await settle();
  assert.equal(logLines().filter((line) => line.includes('守护进程已启动')).length, 1);
  element('btn-stop').click();
  assert.equal(element('status-badge').textContent, '已停止');
  element('token-input').value = 'third';
  const before = calls.length;
  element('btn-sync-recipes').click();
  await settle();
  assert.deepEqual(calls.slice(before).map((call) => call.init.headers.Authorization), Array(4).fill('Bearer second'));
});

test('missing elements are skipped', async (t) => {
  const cases = [
    ['log-output'],
    ['api-base-input', 'token-input'],
    ['status-badge', 'btn-sync-recipes'],
    ['btn-start', 'btn-stop'],
  ];
  for (const missing of cases) {
    await t.test(missing.join(' '), async () => {
      const { calls } = cloud();
      const { element } = openPanel({ missing });
      for (const id of ['btn-start', 'btn-sync-recipes', 'btn-stop']) element(id)?.click();
      await settle();
      const expectedCalls = (missing.includes('btn-start') ? 0 : 4) + (missing.includes('btn-sync-recipes') ? 0 : 4);
      assert.equal(calls.length, expectedCalls);
      if (!missing.includes('api-base-input')) assert.ok(calls.every((call) => call.url.startsWith('http://localhost:3000/')));
    });
  }
});
