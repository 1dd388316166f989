import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callDesktop, SyncNotifier } from '../desktop.js';
import { installBridge } from './fakes.mjs';

test('the notifier speaks on a change of state only', () => {
  const body = '打开桌面助手查看运行日志';
  const ok = (version) => ({ ok: true, version });
  const failed = (reason) => ({ ok: false, reason });
  const cases = [
    { name: 'first success', steps: [ok('1')], notices: [null] },
    { name: 'first failure since start', steps: [failed('HTTP 401')], notices: [{ tag: 'douyin', title: '配方同步失败: douyin (HTTP 401)', body }] },
    {
      name: 'failure after success, repeats, recovery',
      steps: [ok('1'), failed('HTTP 500'), failed('HTTP 500'), failed('请求超时'), ok('2'), ok('2')],
      notices: [null, { tag: 'douyin', title: '配方同步失败: douyin (HTTP 500)', body }, null, null, { tag: 'douyin', title: '配方同步已恢复: douyin -> v2', body }, null],
    },
  ];
  for (const row of cases) {
    const notifier = new SyncNotifier();
    assert.deepEqual(row.steps.map((step) => notifier.observe('douyin', step)), row.notices, row.name);
  }
  const notifier = new SyncNotifier();
  notifier.observe('douyin', failed('HTTP 401'));
  assert.notEqual(notifier.observe('bilibili', failed('HTTP 401')), null, 'each platform has its own state');
});

test('a desktop call resolves to the value or the error text, and to nothing outside the shell', async (t) => {
  const cases = [
    { name: 'outside the shell', handler: null, expected: { value: null, error: null } },
    { name: 'an answer', handler: () => ({ tokenKept: true }), expected: { value: { tokenKept: true }, error: null } },
    { name: 'a command error', handler: () => Promise.reject('写入自启动项失败: Permission denied (os error 13)'), expected: { value: null, error: '写入自启动项失败: Permission denied (os error 13)' } },
    { name: 'an Error', handler: () => { throw new Error('bridge gone'); }, expected: { value: null, error: 'bridge gone' } },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const bridge = row.handler === null ? null : installBridge({ set_start_at_login: row.handler });
      try {
        assert.deepEqual(await callDesktop('set_start_at_login', { enabled: true }), row.expected);
        if (bridge !== null) assert.deepEqual(bridge.calls, [{ name: 'set_start_at_login', payload: { enabled: true } }]);
      } finally {
        bridge?.restore();
      }
    });
  }
});

test('a desktop call without a payload sends an empty object', async () => {
  const bridge = installBridge({ forget_connection: () => null });
  try {
    assert.deepEqual(await callDesktop('forget_connection'), { value: null, error: null });
    assert.deepEqual(bridge.calls, [{ name: 'forget_connection', payload: {} }]);
  } finally {
    bridge.restore();
  }
});
