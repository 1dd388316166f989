import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { initControlPanel } from '../panel.js';
import { fakeCloud, fakePanelDocument, installBridge, jsonResponse, replaceGlobalForTest, settle, signedBundle, undoAfterEachTest, undoAfterTest } from './fakes.mjs';

// The board shows local times; a fixed zone makes them the same on every machine.
process.env.TZ = 'Asia/Shanghai';
const START_TIME = Date.parse('2026-12-16T08:30:00.123Z');
const TOKEN = 'kept-t0ken-9e1';
undoAfterEachTest();

// A desktop that remembers `saved` (null for nothing) and starts at login when `login` holds.
// Each command may be overridden; the fake records every call.
function desktop({ saved = null, login = false, ...overrides } = {}) {
  const state = { saved, login, notices: [] };
  const bridge = installBridge({
    load_remembered_connection: () => state.saved,
    remember_connection: ({ apiBaseUrl, token }) => {
      state.saved = { apiBaseUrl, token, tokenProblem: '' };
      return { tokenKept: token !== '', tokenProblem: '' };
    },
    forget_connection: () => {
      state.saved = null;
      return null;
    },
    get_start_at_login: () => state.login,
    set_start_at_login: ({ enabled }) => {
      state.login = enabled === true;
      return state.login;
    },
    show_desktop_notification: (notice) => {
      state.notices.push(notice);
      return null;
    },
    set_daemon_running: () => null,
    report_sync: () => null,
    ...overrides,
  });
  undoAfterTest(bridge.restore);
  return { ...bridge, state };
}

async function openPanel() {
  mock.timers.enable({ apis: ['setInterval', 'Date'], now: START_TIME });
  const doc = fakePanelDocument();
  replaceGlobalForTest('document', doc);
  const restored = initControlPanel();
  const element = (id) => doc.elements.get(id);
  undoAfterTest(() => element('btn-stop').click());
  await restored;
  await settle();
  const logLines = () => element('log-output').textContent.split('\n').map((line) => line.replace(/^\[[^\]]+\] /, ''));
  return { element, logLines };
}

const completedLines = [
  '配方同步完成: bilibili -> vbilibili-1',
  '配方同步完成: channels -> vchannels-1',
  '配方同步完成: xiaohongshu -> vxiaohongshu-1',
  '配方同步完成: douyin -> vdouyin-1',
];

test('with nothing remembered the page loads with its boxes clear and starts nothing', async () => {
  const { calls } = fakeCloud();
  const bridge = desktop();
  const { element } = await openPanel();
  assert.equal(element('remember-connection').checked, false);
  assert.equal(element('start-at-login').checked, false);
  assert.equal(element('status-badge').textContent, '待启动');
  assert.equal(element('log-output').textContent, '等待初始化...');
  assert.equal(element('token-input').value, '');
  assert.equal(calls.length, 0);
  assert.deepEqual(bridge.callsOf('remember_connection'), []);
});

test('a remembered connection fills the inputs and starts as a click on start does', async () => {
  const { calls } = fakeCloud();
  const bridge = desktop({ saved: { apiBaseUrl: 'http://cloud.example.com:4100', token: TOKEN, tokenProblem: '' } });
  const { element, logLines } = await openPanel();
  assert.equal(element('remember-connection').checked, true);
  assert.equal(element('api-base-input').value, 'http://cloud.example.com:4100');
  assert.equal(element('token-input').value, TOKEN);
  assert.equal(element('token-input').focused, false, 'nothing to ask for');
  assert.equal(element('status-badge').textContent, '运行中');
  assert.deepEqual(logLines(), [...completedLines, '守护进程已启动（API: http://cloud.example.com:4100）']);
  assert.ok(calls.every((call) => call.init.headers.Authorization === `Bearer ${TOKEN}`));
  assert.ok(!element('log-output').textContent.includes(TOKEN));
  assert.deepEqual(bridge.callsOf('set_daemon_running').map((call) => call.payload), [{ running: false }, { running: true }]);
  assert.deepEqual(bridge.callsOf('remember_connection'), [], 'resuming stores nothing again');

  // The 900,000 ms timer runs as after a click.
  mock.timers.tick(900 * 1000);
  await settle();
  assert.equal(calls.length, 8);
});

test('after a restart the page resumes a remembered connection, unless the shell holds it', async (t) => {
  const cases = [
    { name: 'crashed', hash: '#restarted=crashed', resumes: true },
    { name: 'memory', hash: '#restarted=memory', resumes: true },
    { name: 'repeated', hash: '#restarted=repeated', resumes: false },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      replaceGlobalForTest('location', { hash: row.hash, pathname: '/index.html', search: '' });
      replaceGlobalForTest('history', { replaceState: () => {} });
      const { calls } = fakeCloud();
      const bridge = desktop({ saved: { apiBaseUrl: 'http://cloud.example.com:4100', token: TOKEN, tokenProblem: '' } });
      const { element, logLines } = await openPanel();
      // Filled in either way, so that a start by hand needs one click.
      assert.equal(element('api-base-input').value, 'http://cloud.example.com:4100');
      assert.equal(element('token-input').value, TOKEN);
      assert.equal(calls.length, row.resumes ? 4 : 0);
      assert.equal(element('status-badge').textContent, row.resumes ? '运行中' : '待启动');
      assert.equal(logLines().length, row.resumes ? 6 : 1);
      assert.deepEqual(bridge.callsOf('set_daemon_running').map((call) => call.payload), row.resumes ? [{ running: false }, { running: true }] : [{ running: false }]);
    });
  }
});

test('only a click on start tells the shell that the user started the daemon', async () => {
  fakeCloud();
  const bridge = desktop({ saved: { apiBaseUrl: 'http://cloud.example.com:4100', token: TOKEN, tokenProblem: '' } });
  const { element } = await openPanel();
  element('btn-stop').click();
  element('btn-start').click();
  await settle();
  assert.deepEqual(bridge.callsOf('set_daemon_running').map((call) => call.payload), [
    { running: false },
    { running: true },
    { running: false },
    { running: true, byHand: true },
  ]);
});

test('a remembered connection whose token cannot be had is filled in, asks for the token and does not start', async () => {
  const problem = '系统密钥环已锁定且没有解锁（/org/freedesktop/secrets/collection/login/1），无法取回记住的令牌，请输入令牌后启动';
  const { calls } = fakeCloud();
  const bridge = desktop({ saved: { apiBaseUrl: 'https://cloud.example.com', token: '', tokenProblem: problem } });
  const { element, logLines } = await openPanel();
  assert.equal(element('remember-connection').checked, true);
  assert.equal(element('api-base-input').value, 'https://cloud.example.com');
  assert.equal(element('token-input').value, '');
  assert.equal(element('token-input').focused, true);
  assert.equal(element('status-badge').textContent, '待启动');
  assert.deepEqual(logLines(), [problem]);
  assert.equal(calls.length, 0);
  assert.deepEqual(bridge.callsOf('set_daemon_running').map((call) => call.payload), [{ running: false }]);
});

test('settings that cannot be read are logged and nothing starts', async () => {
  const { calls } = fakeCloud();
  desktop({ load_remembered_connection: () => Promise.reject('读取设置失败: Permission denied (os error 13)') });
  const { logLines } = await openPanel();
  assert.deepEqual(logLines(), ['无法读取记住的连接: 读取设置失败: Permission denied (os error 13)']);
  assert.equal(calls.length, 0);
});

test('start keeps the connection only while the box is ticked, and says when the token stays behind', async (t) => {
  const cases = [
    { name: 'box clear', ticked: false, reply: null, remembered: [], log: [] },
    { name: 'token kept', ticked: true, reply: { tokenKept: true, tokenProblem: '' }, remembered: [{ apiBaseUrl: 'https://cloud.example.com/', token: TOKEN }], log: [] },
    {
      name: 'no secret store',
      ticked: true,
      reply: { tokenKept: false, tokenProblem: '无法把令牌存入密钥环: Cannot autolaunch D-Bus without X11 $DISPLAY' },
      remembered: [{ apiBaseUrl: 'https://cloud.example.com/', token: TOKEN }],
      log: ['令牌无法保存到系统密钥环，只记住了 API 地址: 无法把令牌存入密钥环: Cannot autolaunch D-Bus without X11 $DISPLAY'],
    },
    { name: 'settings not writable', ticked: true, reply: new Error('保存设置失败: Read-only file system (os error 30)'), remembered: [{ apiBaseUrl: 'https://cloud.example.com/', token: TOKEN }], log: ['无法记住连接: 保存设置失败: Read-only file system (os error 30)'] },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      fakeCloud();
      const bridge = desktop({
        remember_connection: () => {
          if (row.reply instanceof Error) throw row.reply.message;
          return row.reply;
        },
      });
      const { element, logLines } = await openPanel();
      element('remember-connection').checked = row.ticked;
      element('api-base-input').value = '  https://cloud.example.com/ ';
      element('token-input').value = ` ${TOKEN} `;
      element('btn-start').click();
      await settle();
      assert.deepEqual(bridge.callsOf('remember_connection').map((call) => call.payload), row.remembered);
      const lines = logLines();
      assert.deepEqual(lines.filter((line) => line.startsWith('令牌无法') || line.startsWith('无法记住')), row.log);
      assert.ok(lines.includes('守护进程已启动（API: https://cloud.example.com/）'), 'the daemon runs either way');
      assert.ok(!element('log-output').textContent.includes(TOKEN), 'the token never reaches the log');
    });
  }
});

test('clearing the box forgets the connection; ticking it while running remembers what runs', async () => {
  fakeCloud();
  const bridge = desktop();
  const { element, logLines } = await openPanel();
  element('token-input').value = TOKEN;
  element('btn-start').click();
  await settle();
  assert.deepEqual(bridge.callsOf('remember_connection'), []);

  element('token-input').value = 'typed-later-not-applied';
  element('remember-connection').setChecked(true);
  await settle();
  assert.deepEqual(bridge.callsOf('remember_connection').map((call) => call.payload), [{ apiBaseUrl: 'http://localhost:3000', token: TOKEN }]);

  element('remember-connection').setChecked(false);
  await settle();
  assert.equal(bridge.callsOf('forget_connection').length, 1);
  assert.equal(bridge.state.saved, null);
  assert.equal(logLines()[0], '已不再记住连接');

  element('btn-stop').click();
  element('remember-connection').setChecked(true);
  await settle();
  assert.equal(bridge.callsOf('remember_connection').length, 1, 'ticked while stopped, the next start remembers');
  assert.deepEqual(bridge.callsOf('set_daemon_running').map((call) => call.payload.running), [false, true, false]);
});

test('the start-at-login box shows the real state and changes it', async (t) => {
  await t.test('loaded as enabled, then cleared', async () => {
    fakeCloud();
    const bridge = desktop({ login: true });
    const { element } = await openPanel();
    assert.equal(element('start-at-login').checked, true);
    element('start-at-login').setChecked(false);
    await settle();
    assert.deepEqual(bridge.callsOf('set_start_at_login').map((call) => call.payload), [{ enabled: false }]);
    assert.equal(bridge.state.login, false);
    assert.equal(element('start-at-login').checked, false);
  });
  await t.test('a refused change is logged and the box shows the state that is', async () => {
    fakeCloud();
    desktop({ set_start_at_login: () => Promise.reject('写入自启动项失败: Permission denied (os error 13)') });
    const { element, logLines } = await openPanel();
    element('start-at-login').setChecked(true);
    await settle();
    assert.equal(logLines()[0], '无法更改登录时启动: 写入自启动项失败: Permission denied (os error 13)');
    assert.equal(element('start-at-login').checked, false);
  });
});

test('each whole sync reaches the desktop as one report, and the board follows the log', async () => {
  let douyinStatus = 401;
  fakeCloud((platform) => (platform === 'douyin' && douyinStatus !== 200 ? jsonResponse({ ok: false }, douyinStatus) : jsonResponse({ ok: true, bundle: signedBundle(`${platform}-1`) })));
  const bridge = desktop();
  const { element } = await openPanel();
  element('btn-start').click();
  await settle();
  mock.timers.tick(900 * 1000);
  await settle();
  douyinStatus = 200;
  mock.timers.tick(900 * 1000);
  await settle();
  const fine = { ok: true };
  const failing = { platforms: { douyin: { ok: false, reason: 'HTTP 401' }, xiaohongshu: fine, channels: fine, bilibili: fine } };
  const recovered = { platforms: { douyin: fine, xiaohongshu: fine, channels: fine, bilibili: fine } };
  assert.deepEqual(bridge.callsOf('report_sync').map((call) => call.payload), [failing, failing, recovered]);
  assert.deepEqual(bridge.state.notices, [], 'the native side decides what to notify');

  const row = (platform) => ['version', 'synced', 'failure'].map((column) => element(`platform-${platform}-${column}`).textContent);
  // Shanghai is eight hours ahead of UTC; the last success was two periods after the start and
  // cleared the failures before it.
  assert.deepEqual(row('douyin'), ['vdouyin-1', '2026-12-16 17:00:00', '—']);
  assert.deepEqual(row('bilibili'), ['vbilibili-1', '2026-12-16 17:00:00', '—']);
});

test('the health line appears with the first result and counts the failing platforms since their first failure', async () => {
  const failing = new Set(['douyin', 'bilibili']);
  fakeCloud((platform) => (failing.has(platform) ? jsonResponse({ ok: false }, 503) : jsonResponse({ ok: true, bundle: signedBundle(`${platform}-1`) })));
  desktop();
  const { element, logLines } = await openPanel();
  const health = element('platform-health');
  assert.equal(health.hidden, true, 'nothing to say before the first result');
  element('btn-start').click();
  await settle();
  assert.equal(health.hidden, false);
  assert.equal(health.textContent, '2 个平台同步失败：抖音、哔哩哔哩（自 2026-12-16 16:30:00 起）');
  assert.equal(health.className, 'health failing');
  assert.equal(element('platform-douyin-failure').textContent, 'HTTP 503（2026-12-16 16:30:00）');
  assert.ok(logLines().includes('配方同步失败: douyin (HTTP 503)'), 'the log keeps the platform keys');

  failing.delete('douyin');
  mock.timers.tick(900 * 1000);
  await settle();
  assert.equal(health.textContent, '1 个平台同步失败：哔哩哔哩（自 2026-12-16 16:30:00 起）', 'a failing streak keeps its start');
  assert.equal(element('platform-bilibili-failure').textContent, 'HTTP 503（2026-12-16 16:45:00）');
  assert.equal(element('platform-douyin-failure').textContent, '—');

  failing.clear();
  mock.timers.tick(900 * 1000);
  await settle();
  assert.equal(health.textContent, '各平台同步正常');
  assert.equal(health.className, 'health');
});

test('a report waits for every platform, and a sync the page fails to finish sends none', async () => {
  const held = new Map();
  fakeCloud((platform) => new Promise((resolve) => held.set(platform, () => resolve(jsonResponse({ ok: true, bundle: signedBundle(`${platform}-1`) })))));
  const bridge = desktop();
  const { element } = await openPanel();
  element('btn-start').click();
  for (const platform of ['douyin', 'xiaohongshu', 'channels']) {
    await settle();
    held.get(platform)();
  }
  await settle();
  assert.deepEqual(bridge.callsOf('report_sync'), [], 'three of four platforms are no whole sync');
  held.get('bilibili')();
  await settle();
  assert.equal(bridge.callsOf('report_sync').length, 1);
});

test('commands from the desktop run as clicks on the panel\'s buttons; others are ignored', async () => {
  const { calls } = fakeCloud();
  const bridge = desktop();
  // The window the page listens on, holding the bridge as before.
  const target = new EventTarget();
  target.__TAVRELLE_BRIDGE__ = globalThis.window.__TAVRELLE_BRIDGE__;
  replaceGlobalForTest('window', target);
  const { element, logLines } = await openPanel();
  const send = async (detail) => {
    target.dispatchEvent(new CustomEvent('tavrelle-native', { detail }));
    await settle();
  };
  element('api-base-input').value = 'http://cloud.example.com:4100';
  element('token-input').value = TOKEN;

  await send({ command: 'sync ' });
  await send({ command: 'toString' });
  await send(null);
  assert.equal(calls.length, 0);
  await send({ command: 'start' });
  assert.equal(element('status-badge').textContent, '运行中');
  assert.equal(logLines().at(-1), '守护进程已启动（API: http://cloud.example.com:4100）');
  assert.equal(calls.length, 4);
  await send({ command: 'sync' });
  assert.equal(calls.length, 8);
  assert.ok(calls.every((call) => call.init.headers.Authorization === `Bearer ${TOKEN}`));
  await send({ command: 'stop' });
  assert.equal(element('status-badge').textContent, '已停止');
  assert.deepEqual(bridge.callsOf('set_daemon_running').map((call) => call.payload.running), [false, true, false]);
});

test('the board shows "无" for a platform with no bundle and writes reasons as text', async () => {
  fakeCloud((platform) => (platform === 'channels' ? Promise.reject(new Error('<b>down</b>')) : jsonResponse({ ok: true })));
  desktop();
  const { element } = await openPanel();
  element('btn-start').click();
  await settle();
  assert.equal(element('platform-douyin-version').textContent, '无');
  assert.equal(element('platform-channels-failure').textContent, '<b>down</b>（2026-12-16 16:30:00）');
  assert.equal(element('platform-channels-version').textContent, '—');
});
