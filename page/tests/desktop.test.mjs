import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callDesktop } from '../desktop.js';
import { installBridge } from './fakes.mjs';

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
