import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { createLogKeeper, PREVIOUS_RUN_HEADING, PREVIOUS_RUN_LINES, PREVIOUS_RUN_PREFIX, previousRunLines } from '../kept_log.js';
import { initControlPanel } from '../panel.js';
import { fakeCloud, fakePanelDocument, installBridge, replaceGlobalForTest, settle, undoAfterEachTest, undoAfterTest } from './fakes.mjs';

const START_TIME = Date.parse('2026-12-16T08:30:00.123Z');
const TOKEN = 'kept-t0ken-9e1';
undoAfterEachTest();

// A desktop whose kept log holds `previous` (oldest first) from the run before and records what
// this run keeps; every other desktop command answers as with nothing remembered.
function desktop({ previous = [], saved = null } = {}) {
  const kept = [];
  const bridge = installBridge({
    keep_log_lines: ({ lines }) => {
      kept.push(lines);
      return null;
    },
    load_previous_run_log: ({ count }) => previous.slice(-count),
    load_remembered_connection: () => saved,
    get_start_at_login: () => false,
    set_daemon_running: () => null,
  });
  undoAfterTest(bridge.restore);
  return { ...bridge, kept };
}

test('the lines of one task go to the desktop in one call, in their order', async () => {
  const bridge = desktop();
  const keep = createLogKeeper();
  keep('[t1] a');
  keep('[t2] b');
  assert.deepEqual(bridge.kept, [], 'handed over once the task is done');
  await settle();
  keep('[t3] c');
  await settle();
  assert.deepEqual(bridge.kept, [['[t1] a', '[t2] b'], ['[t3] c']]);
});

test('the previous run shows under its heading, newest first and marked, or not at all', async (t) => {
  const many = Array.from({ length: 30 }, (_, i) => `[t${i}] line ${i}`);
  const cases = [
    { name: 'a few lines', answer: () => ['[t1] a', '[t2] b'], shown: [PREVIOUS_RUN_HEADING, '〔上次〕[t2] b', '〔上次〕[t1] a'] },
    { name: 'only the newest twenty', answer: () => many, shown: [PREVIOUS_RUN_HEADING, ...many.slice(10).reverse().map((line) => `〔上次〕${line}`)] },
    { name: 'entries that are no text', answer: () => ['[t1] a', 7, null], shown: [PREVIOUS_RUN_HEADING, '〔上次〕[t1] a'] },
    { name: 'a first run', answer: () => [], shown: [] },
    { name: 'not a list', answer: () => ({ lines: ['a'] }), shown: [] },
    { name: 'a failure', answer: () => Promise.reject('读取运行日志失败: Permission denied (os error 13)'), shown: [] },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const bridge = installBridge({ load_previous_run_log: row.answer });
      undoAfterTest(bridge.restore);
      assert.deepEqual(await previousRunLines(), row.shown);
      assert.deepEqual(bridge.callsOf('load_previous_run_log').map((call) => call.payload), [{ count: PREVIOUS_RUN_LINES }]);
    });
  }
  await t.test('outside the shell', async () => {
    assert.deepEqual(await previousRunLines(), []);
  });
  assert.equal(PREVIOUS_RUN_PREFIX, '〔上次〕');
});

async function openPanel() {
  mock.timers.enable({ apis: ['setInterval', 'Date'], now: START_TIME });
  const doc = fakePanelDocument();
  replaceGlobalForTest('document', doc);
  const restored = initControlPanel();
  const element = (id) => doc.elements.get(id);
  undoAfterTest(() => element('btn-stop').click());
  await restored;
  await settle();
  return { element, logLines: () => element('log-output').textContent.split('\n') };
}

test('at launch the log shows the previous run below this run, and keeps only this run', async () => {
  fakeCloud();
  const previous = ['[2026-12-15T22:00:00.000Z] 守护进程已启动（API: http://localhost:3000）', '[2026-12-15T22:00:01.000Z] 配方同步失败: douyin (HTTP 401)'];
  const bridge = desktop({ previous });
  const { element, logLines } = await openPanel();
  assert.deepEqual(logLines(), [PREVIOUS_RUN_HEADING, `〔上次〕${previous[1]}`, `〔上次〕${previous[0]}`]);
  assert.deepEqual(bridge.kept, [], 'the previous run is shown, not kept again');

  element('token-input').value = TOKEN;
  element('btn-start').click();
  await settle();
  const lines = logLines();
  assert.equal(lines.length, 8);
  assert.match(lines[0], /^\[2026-12-16T08:30:00\.123Z\] 配方同步完成: bilibili -> vbilibili-1$/);
  assert.match(lines[4], /^\[2026-12-16T08:30:00\.123Z\] 守护进程已启动（API: http:\/\/localhost:3000）$/);
  assert.deepEqual(lines.slice(5), [PREVIOUS_RUN_HEADING, `〔上次〕${previous[1]}`, `〔上次〕${previous[0]}`]);
  const kept = bridge.kept.flat();
  assert.deepEqual(kept, lines.slice(0, 5).reverse(), 'this run is kept whole, oldest first, stamped as shown');
  assert.ok(kept.every((line) => !line.includes(TOKEN)), 'never the token');
});

test('the previous run yields its place as this run fills the log', async () => {
  fakeCloud();
  const previous = Array.from({ length: 20 }, (_, i) => `[2026-12-15T22:00:${String(i).padStart(2, '0')}.000Z] old ${i}`);
  desktop({ previous });
  const { element, logLines } = await openPanel();
  assert.equal(logLines().length, 21);
  // Each sync logs one line per platform: 60 lines of this run over the 21 shown.
  for (let i = 0; i < 15; i += 1) {
    element('btn-sync-recipes').click();
    await settle();
  }
  const lines = logLines();
  assert.equal(lines.length, 80);
  assert.equal(lines[60], PREVIOUS_RUN_HEADING);
  assert.equal(lines.at(-1), `〔上次〕${previous[1]}`, 'the oldest line of the previous run went first');
});

test('the restart notice of a reloaded page stays above the previous run', async () => {
  replaceGlobalForTest('location', { hash: '#restarted=crashed', pathname: '/index.html', search: '' });
  replaceGlobalForTest('history', { replaceState: () => {} });
  const bridge = desktop({ previous: ['[2026-12-15T22:00:00.000Z] old'] });
  const { logLines } = await openPanel();
  assert.deepEqual(logLines(), ['[2026-12-16T08:30:00.123Z] 页面已重新启动：页面进程意外退出', PREVIOUS_RUN_HEADING, '〔上次〕[2026-12-15T22:00:00.000Z] old']);
  assert.deepEqual(bridge.kept, [['[2026-12-16T08:30:00.123Z] 页面已重新启动：页面进程意外退出']]);
});
