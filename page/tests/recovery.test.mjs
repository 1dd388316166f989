import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { AssistantDaemon } from '../daemon.js';
import { changesConnection, followNativeEvents, NATIVE_EVENT, retryDelay, retryTiming, SyncRecovery } from '../recovery.js';
import { deferred, fakeFetch, jsonResponse, replaceGlobalForTest, settle, signedBundle, undoAfterEachTest, undoAfterTest } from './fakes.mjs';

const BASE = 30 * 1000;
const PERIOD = 900 * 1000;
undoAfterEachTest();

/**
 * A started daemon with its recovery, on a fake clock and a fake random source. `respond(platform)`
 * answers each request; by default every platform gets a bundle. `log` holds every log line.
 */
function recovering({ respond = () => jsonResponse({ ok: true, bundle: signedBundle('1.0.0') }), share = 0.5, config = {} } = {}) {
  mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
  const cloud = { respond, inFlight: 0, mostInFlight: 0 };
  const { fetch, calls } = fakeFetch(async (url, init, call) => {
    cloud.inFlight += 1;
    cloud.mostInFlight = Math.max(cloud.mostInFlight, cloud.inFlight);
    try {
      return await cloud.respond(call.query.get('platform'), call);
    } finally {
      cloud.inFlight -= 1;
    }
  });
  replaceGlobalForTest('fetch', fetch);
  const log = [];
  const daemon = new AssistantDaemon(config, (line) => log.push(line));
  const draws = [];
  const random = () => {
    draws.push(share);
    return share;
  };
  const recovery = new SyncRecovery(daemon, { timing: { baseMs: BASE, random }, log: (line) => log.push(line) });
  undoAfterTest(() => {
    daemon.stop();
    recovery.stop();
  });
  return { daemon, recovery, calls, log, cloud, draws };
}

const down = () => Promise.reject(new TypeError('Load failed'));

/** Moves the fake clock on by `ms` and lets what that began run to its end. */
async function pass(ms) {
  mock.timers.tick(ms);
  await settle();
}

test('the product waits 30 s at first, each failure doubling it, drawn by the page\'s random source', () => {
  assert.deepEqual({ ...retryTiming }, { baseMs: 30 * 1000, random: Math.random });
});

test('each retry waits a random share of the base doubled per retry, never past the cap', () => {
  const cases = [
    { attempt: 0, share: 1, capMs: PERIOD, delay: 30000 },
    { attempt: 1, share: 1, capMs: PERIOD, delay: 60000 },
    { attempt: 4, share: 1, capMs: PERIOD, delay: 480000 },
    { attempt: 5, share: 1, capMs: PERIOD, delay: PERIOD },
    { attempt: 60, share: 1, capMs: PERIOD, delay: PERIOD },
    { attempt: 2000, share: 1, capMs: PERIOD, delay: PERIOD },
    { attempt: 0, share: 0, capMs: PERIOD, delay: 0 },
    { attempt: 3, share: 0.25, capMs: PERIOD, delay: 60000 },
    { attempt: 9, share: 0.5, capMs: PERIOD, delay: 450000 },
    { attempt: 1, share: 1, capMs: 45000, delay: 45000 },
    { attempt: 0, share: 1, capMs: 2 ** 40, delay: 30000 },
    { attempt: 80, share: 1, capMs: 2 ** 40, delay: 2 ** 31 - 1 },
    { attempt: 0, share: 1.5, capMs: PERIOD, delay: 30000 },
    { attempt: 0, share: -1, capMs: PERIOD, delay: 0 },
    { attempt: 0, share: Number.NaN, capMs: PERIOD, delay: 0 },
  ];
  for (const row of cases) {
    assert.equal(retryDelay(row.attempt, { baseMs: BASE, capMs: row.capMs, random: () => row.share }), row.delay, JSON.stringify(row));
  }
});

test('a failed sync is tried again after the backoff until every platform syncs, and full success resets it', async () => {
  let failing = true;
  const { daemon, calls, draws } = recovering({ respond: (p) => (failing && p === 'channels' ? down() : jsonResponse({ ok: true })) });
  daemon.start();
  await settle();
  assert.equal(calls.length, 4);
  // Half of 30 s, then half of 60 s, then half of 120 s.
  for (const [wait, total] of [[15000, 8], [30000, 12]]) {
    await pass(wait - 1);
    assert.equal(calls.length, total - 4, `nothing before ${wait} ms`);
    await pass(1);
    assert.equal(calls.length, total);
  }
  failing = false;
  await pass(60000);
  assert.equal(calls.length, 16);
  assert.equal(draws.length, 3);
  // Every platform synced: no retry until the daemon's own timer, 900 s after the start.
  await pass(PERIOD - 105000 - 1);
  assert.equal(calls.length, 16);
  failing = true;
  await pass(1);
  assert.equal(calls.length, 20, 'the daemon\'s timer runs as ever');
  // The backoff starts over: half of 30 s again.
  await pass(15000);
  assert.equal(calls.length, 24);
});

test('a sync that the sync button or the daemon\'s timer begins is watched too', async () => {
  let failing = false;
  const { daemon, calls } = recovering({ respond: () => (failing ? down() : jsonResponse({ ok: true })) });
  daemon.start();
  await settle();
  failing = true;
  void daemon.syncAllRecipes();
  await settle();
  assert.equal(calls.length, 8);
  failing = false;
  await pass(15000);
  assert.equal(calls.length, 12, 'the failed sync of the button is tried again');
  failing = true;
  await pass(PERIOD - 15000);
  assert.equal(calls.length, 16);
  await pass(15000);
  assert.equal(calls.length, 20, 'the failed timed sync is tried again');
});

test('the cap is the daemon\'s poll period, and a retry due while another sync runs begins none', async () => {
  const replies = [];
  const { daemon, calls, cloud } = recovering({
    share: 1,
    config: { recipePollIntervalMs: 20000 },
    respond: () => {
      const reply = deferred();
      replies.push(reply);
      return reply.promise;
    },
  });
  const answerAll = async () => {
    await settle();
    while (replies.length > 0) {
      replies.shift().resolve(jsonResponse({ ok: false }, 503));
      await settle();
    }
  };
  daemon.start();
  await answerAll();
  assert.equal(calls.length, 4);
  // The retry (30 s, cut to the 20 s period) and the daemon's timer fall due together: the timer,
  // set first, begins its sync, and the retry leaves the platforms to it.
  mock.timers.tick(20000);
  await settle();
  assert.equal(calls.length, 5);
  await answerAll();
  assert.equal(calls.length, 8);
  assert.equal(cloud.mostInFlight, 1);
});

test('syncs asked for at once never overlap each other or a running sync, and one follows the running sync', async () => {
  const replies = [];
  const { daemon, recovery, calls, cloud, log } = recovering({
    respond: () => {
      const reply = deferred();
      replies.push(reply);
      return reply.promise;
    },
  });
  daemon.start();
  await settle();
  assert.equal(calls.length, 1, 'the start\'s sync waits on douyin');
  recovery.syncNow('网络已恢复，立即同步签名配方');
  recovery.syncNow('系统已从睡眠中唤醒，立即同步签名配方');
  await settle();
  assert.equal(calls.length, 1, 'nothing begins beside the running sync');
  while (replies.length > 0) {
    replies.shift().resolve(jsonResponse({ ok: true }));
    await settle();
  }
  assert.equal(calls.length, 8, 'one sync follows, not two');
  assert.equal(cloud.mostInFlight, 1);
  assert.deepEqual(log.slice(0, 3), ['守护进程已启动（API: http://localhost:3000）', '网络已恢复，立即同步签名配方', '系统已从睡眠中唤醒，立即同步签名配方']);
  recovery.syncNow('网络已恢复，立即同步签名配方');
  await settle();
  assert.equal(calls.length, 9, 'with nothing running it begins at once');
});

test('a sync asked for at once replaces the pending retry', async () => {
  let failing = true;
  const { daemon, recovery, calls } = recovering({ respond: () => (failing ? down() : jsonResponse({ ok: true })) });
  daemon.start();
  await settle();
  await pass(5000);
  failing = false;
  recovery.syncNow('网络已恢复，立即同步签名配方');
  await settle();
  assert.equal(calls.length, 8);
  await pass(PERIOD - 5001);
  assert.equal(calls.length, 8, 'the retry due at 15 s is gone');
});

test('nothing is begun while the daemon is stopped, and stop forgets the pending retry and the backoff', async () => {
  const { daemon, recovery, calls, log } = recovering({ respond: down });
  recovery.syncNow('网络已恢复，立即同步签名配方');
  await settle();
  assert.deepEqual([calls.length, log.length], [0, 0]);
  void daemon.syncAllRecipes();
  await settle();
  await pass(PERIOD);
  assert.equal(calls.length, 4, 'a failed sync of the stopped daemon is not tried again');

  daemon.start();
  await settle();
  await pass(15000);
  assert.equal(calls.length, 12, 'the first retry, half of 30 s after the start');
  // The second retry would come half of 60 s later; a stop and a new start 5 s on forget it.
  await pass(5000);
  daemon.stop();
  recovery.stop();
  daemon.start();
  await settle();
  assert.equal(calls.length, 16);
  await pass(14999);
  assert.equal(calls.length, 16, 'nothing of the stopped daemon\'s backoff is left');
  await pass(1);
  assert.equal(calls.length, 20, 'the new start\'s failure waits the first step again');
  daemon.stop();
  recovery.stop();
  await pass(PERIOD);
  assert.equal(calls.length, 20);
});

test('a sync under way when the daemon stops schedules nothing when it fails', async () => {
  const reply = deferred();
  const { daemon, recovery, calls } = recovering({ respond: (p) => (p === 'douyin' ? reply.promise : down()) });
  daemon.start();
  await settle();
  daemon.stop();
  recovery.stop();
  reply.reject(new TypeError('Load failed'));
  await settle();
  await pass(PERIOD);
  assert.equal(calls.length, 4);
});

test('the shell\'s network-back and woke commands sync at once; anything else is ignored', async (t) => {
  const cases = [
    { name: 'network back', detail: { command: 'network-back' }, line: '网络已恢复，立即同步签名配方' },
    { name: 'woke', detail: { command: 'woke' }, line: '系统已从睡眠中唤醒，立即同步签名配方' },
    { name: 'another command', detail: { command: 'sync' }, line: null },
    { name: 'an inherited name', detail: { command: 'toString' }, line: null },
    { name: 'a command that is no text', detail: { command: ['woke'] }, line: null },
    { name: 'no detail', detail: null, line: null },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const { daemon, recovery, calls, log } = recovering();
      const target = new EventTarget();
      followNativeEvents(target, recovery);
      daemon.start();
      await settle();
      target.dispatchEvent(new CustomEvent(NATIVE_EVENT, { detail: row.detail }));
      target.dispatchEvent(new CustomEvent('another-event', { detail: { command: 'woke' } }));
      await settle();
      assert.equal(calls.length, row.line === null ? 4 : 8);
      assert.equal(log.at(-5), row.line ?? '守护进程已启动（API: http://localhost:3000）');
    });
  }
});

test('native events are not followed without a target that takes listeners', () => {
  const { recovery } = recovering();
  for (const target of [undefined, null, {}, { addEventListener: 'no' }]) assert.doesNotThrow(() => followNativeEvents(target, recovery));
});

test('a connection changes with its API base or token, not with the other keys', () => {
  const current = { apiBaseUrl: 'http://localhost:3000', authHeaderValue: 'a', recipePollIntervalMs: PERIOD };
  assert.equal(changesConnection(current, { apiBaseUrl: 'http://localhost:3000', authHeaderValue: 'a' }), false);
  assert.equal(changesConnection(current, { apiBaseUrl: 'http://localhost:3001', authHeaderValue: 'a' }), true);
  assert.equal(changesConnection(current, { apiBaseUrl: 'http://localhost:3000', authHeaderValue: 'b' }), true);
  assert.equal(changesConnection(current, { apiBaseUrl: 'http://localhost:3000', authHeaderValue: '' }), true);
});
