import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { AssistantDaemon, DEFAULT_DAEMON_CONFIG, SUPPORTED_PLATFORMS } from '../daemon.js';
import { RecipeClient } from '../recipe_client.js';
import { deferred, fakeCloud, installBridge, jsonResponse, replyUntilAborted, settle, signedBundle, silentReply, textResponse, undoAfterEachTest, undoAfterTest } from './fakes.mjs';

const PERIOD = 900000;
undoAfterEachTest();

/** Routes the daemon's default fetch to `respond`, keyed by the platform in the query. */

function recordingDaemon(config = {}) {
  const lines = [];
  const daemon = new AssistantDaemon(config, (message) => lines.push(message));
  return { daemon, lines };
}

test('the platforms and the default configuration', () => {
  assert.deepEqual([...SUPPORTED_PLATFORMS], ['douyin', 'xiaohongshu', 'channels', 'bilibili']);
  assert.deepEqual({ ...DEFAULT_DAEMON_CONFIG }, {
    apiBaseUrl: 'http://localhost:3000',
    authHeaderValue: '',
    recipePollIntervalMs: 15 * 60 * 1000,
    idleThresholdSeconds: 900,
    commentLookbackDays: 7,
    maxCommentsPerSync: 100,
  });
});

test('the constructor lays the given configuration over the defaults', () => {
  const cases = [
    { given: undefined, expected: { ...DEFAULT_DAEMON_CONFIG } },
    { given: { apiBaseUrl: 'https://cloud.example.com/' }, expected: { ...DEFAULT_DAEMON_CONFIG, apiBaseUrl: 'https://cloud.example.com/' } },
    { given: { authHeaderValue: 't', extra: 1 }, expected: { ...DEFAULT_DAEMON_CONFIG, authHeaderValue: 't', extra: 1 } },
  ];
  for (const row of cases) {
    const daemon = new AssistantDaemon(row.given);
    assert.deepEqual(daemon.config, row.expected, JSON.stringify(row.given));
    assert.ok(daemon.recipeClient instanceof RecipeClient);
    assert.equal(daemon.recipeClient.apiBaseUrl, row.expected.apiBaseUrl.replace(/\/$/, ''));
    assert.equal(daemon.recipeClient.authHeaderValue, row.expected.authHeaderValue);
    assert.equal(daemon.isRunning(), false);
    assert.equal(daemon.pollTimer, null);
  }
});

test('a daemon without a log callback runs silently', async () => {
  mock.timers.enable({ apis: ['setInterval'] });
  const { calls } = fakeCloud(() => jsonResponse({ ok: true }));
  const daemon = new AssistantDaemon({}, null);
  daemon.start();
  await settle();
  daemon.stop();
  assert.equal(calls.length, 4);
});

test('a sync logs one line per platform in order and returns the versions', async (t) => {
  const cases = [
    {
      name: 'nothing anywhere',
      reply: () => jsonResponse({ ok: true }),
      result: { douyin: 'none', xiaohongshu: 'none', channels: 'none', bilibili: 'none' },
      lines: SUPPORTED_PLATFORMS.map((p) => `配方同步完成: ${p} -> vnone`),
    },
    {
      name: 'a signed bundle for each',
      reply: (p) => jsonResponse({ ok: true, bundle: signedBundle(`${p.length}.0.0`) }),
      result: { douyin: '6.0.0', xiaohongshu: '11.0.0', channels: '8.0.0', bilibili: '8.0.0' },
      lines: ['douyin -> v6.0.0', 'xiaohongshu -> v11.0.0', 'channels -> v8.0.0', 'bilibili -> v8.0.0'].map((s) => `配方同步完成: ${s}`),
    },
    {
      name: 'one request fails, the rest still sync',
      reply: (p) => (p === 'xiaohongshu' ? Promise.reject(new TypeError('Failed to fetch')) : jsonResponse({ ok: true, bundle: signedBundle('1.0.0') })),
      result: { douyin: '1.0.0', xiaohongshu: 'error', channels: '1.0.0', bilibili: '1.0.0' },
      lines: ['配方同步完成: douyin -> v1.0.0', '配方同步失败: xiaohongshu (Failed to fetch)', '配方同步完成: channels -> v1.0.0', '配方同步完成: bilibili -> v1.0.0'],
    },
    {
      name: 'channels sends an upper-case algorithm',
      reply: (p) => jsonResponse({ ok: true, bundle: { ...signedBundle('1.0.0'), algorithm: p === 'channels' ? 'HMAC-SHA256' : 'hmac-sha256' } }),
      result: { douyin: '1.0.0', xiaohongshu: '1.0.0', channels: 'error', bilibili: '1.0.0' },
      lines: ['配方同步完成: douyin -> v1.0.0', '配方同步完成: xiaohongshu -> v1.0.0', '配方同步失败: channels (收到未签名或算法不合法的配方包: channels)', '配方同步完成: bilibili -> v1.0.0'],
    },
    {
      name: 'versions null, missing and empty',
      reply: (p) => jsonResponse({ ok: true, bundle: { recipe: { douyin: { version: null }, xiaohongshu: {}, channels: { version: '' } }[p] ?? { version: 7 }, signature: 's', algorithm: 'hmac-sha256' } }),
      result: { douyin: 'none', xiaohongshu: 'none', channels: '', bilibili: 7 },
      lines: ['douyin -> vnone', 'xiaohongshu -> vnone', 'channels -> v', 'bilibili -> v7'].map((s) => `配方同步完成: ${s}`),
    },
    {
      name: 'a refused token and a failure that is not an Error',
      reply: (p) => (p === 'bilibili' ? Promise.reject('连接被拒绝') : jsonResponse({ ok: false }, 401)),
      result: { douyin: 'error', xiaohongshu: 'error', channels: 'error', bilibili: 'error' },
      lines: ['配方同步失败: douyin (HTTP 401)', '配方同步失败: xiaohongshu (HTTP 401)', '配方同步失败: channels (HTTP 401)', '配方同步失败: bilibili (连接被拒绝)'],
    },
    {
      name: 'unsuccessful replies of every kind',
      reply: (p) =>
        ({
          douyin: textResponse(503, '<html>Service Unavailable</html>'),
          xiaohongshu: jsonResponse({ ok: false, bundle: signedBundle('9.0.0') }),
          channels: jsonResponse({ upToDate: true }),
        })[p] ?? jsonResponse({ ok: 0 }, 299),
      result: { douyin: 'error', xiaohongshu: 'error', channels: 'error', bilibili: 'error' },
      lines: [
        '配方同步失败: douyin (HTTP 503)',
        '配方同步失败: xiaohongshu (云端答复未成功)',
        '配方同步失败: channels (云端答复未成功)',
        '配方同步失败: bilibili (云端答复未成功)',
      ],
    },
    {
      name: 'a signed bundle whose version is an object',
      reply: (p) => jsonResponse({ ok: true, bundle: { ...signedBundle('3.0.0'), recipe: { version: p === 'xiaohongshu' ? { toString: 1 } : '3.0.0' } } }),
      result: { douyin: '3.0.0', xiaohongshu: 'error', channels: '3.0.0', bilibili: '3.0.0' },
      lines: [
        '配方同步完成: douyin -> v3.0.0',
        '配方同步失败: xiaohongshu (收到版本号不合法的配方包: xiaohongshu)',
        '配方同步完成: channels -> v3.0.0',
        '配方同步完成: bilibili -> v3.0.0',
      ],
    },
    {
      name: 'a bundle without its recipe',
      reply: (p) => jsonResponse({ ok: true, bundle: p === 'douyin' ? { signature: 's', algorithm: 'hmac-sha256' } : signedBundle('2.0.0') }),
      result: { douyin: 'error', xiaohongshu: '2.0.0', channels: '2.0.0', bilibili: '2.0.0' },
      lines: ['配方同步失败: douyin (收到缺少 recipe 对象的配方包: douyin)', ...['xiaohongshu', 'channels', 'bilibili'].map((p) => `配方同步完成: ${p} -> v2.0.0`)],
    },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const { calls } = fakeCloud(row.reply);
      const { daemon, lines } = recordingDaemon();
      const result = await daemon.syncAllRecipes();
      assert.deepEqual(result, row.result);
      assert.deepEqual(Object.keys(result), [...SUPPORTED_PLATFORMS]);
      assert.deepEqual(lines, row.lines);
      assert.deepEqual(calls.map((call) => call.query.get('platform')), [...SUPPORTED_PLATFORMS]);
      assert.equal(daemon.isRunning(), false);
    });
  }
});

test('platforms are synced one at a time', async () => {
  const gates = new Map(SUPPORTED_PLATFORMS.map((p) => [p, deferred()]));
  const { calls } = fakeCloud((p) => gates.get(p).promise);
  const { daemon } = recordingDaemon();
  const sync = daemon.syncAllRecipes();
  for (const [index, platform] of SUPPORTED_PLATFORMS.entries()) {
    await settle();
    assert.equal(calls.length, index + 1, `only ${platform}'s request may be open`);
    gates.get(platform).resolve(jsonResponse({ ok: true }));
  }
  await sync;
});

test('start logs first, syncs at once and then once per period', async () => {
  mock.timers.enable({ apis: ['setInterval'] });
  const { calls } = fakeCloud(() => jsonResponse({ ok: true }));
  const { daemon, lines } = recordingDaemon({ apiBaseUrl: 'http://localhost:3000/' });
  daemon.start();
  assert.deepEqual(lines, ['守护进程已启动（API: http://localhost:3000/）']);
  assert.equal(daemon.isRunning(), true);
  await settle();
  assert.equal(calls.length, 4);
  assert.equal(lines.length, 5);
  mock.timers.tick(PERIOD - 1);
  await settle();
  assert.equal(calls.length, 4, 'no timed sync before one full period');
  mock.timers.tick(1);
  await settle();
  assert.equal(calls.length, 8);
  mock.timers.tick(PERIOD);
  await settle();
  assert.equal(calls.length, 12);
  daemon.stop();
});

test('start and stop are idempotent and stop cancels the timer', async () => {
  mock.timers.enable({ apis: ['setInterval'] });
  const { calls } = fakeCloud(() => jsonResponse({ ok: true }));
  const { daemon, lines } = recordingDaemon();
  daemon.stop();
  assert.deepEqual(lines, []);
  daemon.start();
  daemon.start();
  await settle();
  assert.equal(lines.filter((l) => l.startsWith('守护进程已启动')).length, 1);
  mock.timers.tick(PERIOD);
  await settle();
  assert.equal(calls.length, 8, 'a second start must not add a second timer');
  daemon.stop();
  daemon.stop();
  assert.equal(lines.filter((l) => l === '守护进程已停止').length, 1);
  assert.equal(daemon.pollTimer, null);
  assert.equal(daemon.isRunning(), false);
  mock.timers.tick(PERIOD * 3);
  await settle();
  assert.equal(calls.length, 8, 'no timed sync after stop');
  daemon.start();
  await settle();
  assert.equal(calls.length, 12, 'a restart syncs at once again');
  daemon.stop();
});

test('stop lets a running sync finish and log its remaining lines', async () => {
  mock.timers.enable({ apis: ['setInterval'] });
  const gate = deferred();
  const { calls } = fakeCloud((p) => (p === 'xiaohongshu' ? gate.promise : jsonResponse({ ok: true })));
  const { daemon, lines } = recordingDaemon();
  daemon.start();
  await settle();
  daemon.stop();
  gate.resolve(jsonResponse({ ok: true }));
  await settle();
  assert.deepEqual(lines, [
    '守护进程已启动（API: http://localhost:3000）',
    '配方同步完成: douyin -> vnone',
    '守护进程已停止',
    '配方同步完成: xiaohongshu -> vnone',
    '配方同步完成: channels -> vnone',
    '配方同步完成: bilibili -> vnone',
  ]);
  mock.timers.tick(PERIOD * 2);
  await settle();
  assert.equal(calls.length, 4);
});

test('updateConfig swaps in a new client with an empty cache and keeps the timer', async () => {
  mock.timers.enable({ apis: ['setInterval'] });
  const native = installBridge();
  undoAfterTest(native.restore);
  const { calls } = fakeCloud(() => jsonResponse({ ok: true, upToDate: true }));
  const { daemon, lines } = recordingDaemon({ recipePollIntervalMs: 1000 });
  native.store.set('douyin', JSON.stringify(signedBundle('1.0.0')));
  await daemon.syncAllRecipes();
  await daemon.syncAllRecipes();
  assert.equal(native.callsOf('load_cached_recipe').filter((c) => c.payload.platform === 'douyin').length, 1);
  daemon.start();
  const before = daemon.recipeClient;
  daemon.updateConfig({ apiBaseUrl: 'http://localhost:4000/', authHeaderValue: 'tok', recipePollIntervalMs: 5000 });
  assert.notEqual(daemon.recipeClient, before);
  assert.equal(daemon.isRunning(), true);
  assert.equal(daemon.config.recipePollIntervalMs, 5000);
  assert.equal(daemon.config.idleThresholdSeconds, 900);
  await settle();
  await daemon.syncAllRecipes();
  assert.equal(native.callsOf('load_cached_recipe').filter((c) => c.payload.platform === 'douyin').length, 2, 'the new cache asks the store again');
  assert.equal(calls.at(-1).url, 'http://localhost:4000/api/local-assistant/recipes/latest?platform=bilibili');
  assert.equal(calls.at(-1).init.headers.Authorization, 'Bearer tok');
  const settled = calls.length;
  mock.timers.tick(1000);
  await settle();
  assert.equal(calls.length, settled + 4, 'the timer keeps the period it was started with');
  assert.equal(lines.filter((l) => l.startsWith('守护进程')).length, 1, 'updateConfig logs nothing');
  daemon.stop();
});

test('a configuration applied mid-sync is used for the platforms still to come', async () => {
  const gate = deferred();
  const { calls } = fakeCloud((p) => (p === 'xiaohongshu' ? gate.promise : jsonResponse({ ok: true })));
  const { daemon } = recordingDaemon();
  const sync = daemon.syncAllRecipes();
  await settle();
  daemon.updateConfig({ authHeaderValue: 'late' });
  gate.resolve(jsonResponse({ ok: true }));
  await sync;
  assert.deepEqual(
    calls.map((call) => [call.query.get('platform'), call.init.headers.Authorization]),
    [['douyin', undefined], ['xiaohongshu', undefined], ['channels', 'Bearer late'], ['bilibili', 'Bearer late']],
  );
});

test('overlapping syncs interleave their lines and each stores its own bundles', async () => {
  const gates = [];
  let served = 0;
  const { calls } = fakeCloud(() => {
    const gate = deferred();
    gates.push(gate);
    return gate.promise;
  });
  const native = installBridge();
  undoAfterTest(native.restore);
  const { daemon, lines } = recordingDaemon();
  const first = daemon.syncAllRecipes();
  const second = daemon.syncAllRecipes();
  const release = async (index) => {
    served += 1;
    gates[index].resolve(jsonResponse({ ok: true, bundle: signedBundle(`${served}.0.0`) }));
    await settle();
  };
  await settle();
  assert.equal(calls.length, 2, 'both syncs ask for douyin at once');
  await release(1);
  await release(0);
  for (let index = 2; index < 8; index += 1) await release(index);
  const [a, b] = await Promise.all([first, second]);
  assert.deepEqual(Object.values(a).concat(Object.values(b)).sort(), ['1.0.0', '2.0.0', '3.0.0', '4.0.0', '5.0.0', '6.0.0', '7.0.0', '8.0.0']);
  assert.equal(lines[0], '配方同步完成: douyin -> v1.0.0');
  assert.equal(lines[1], '配方同步完成: douyin -> v2.0.0');
  assert.equal(native.callsOf('save_cached_recipe').length, 8);
  assert.equal(lines.length, 8);
});

test('a failed sync keeps the cached bundle in memory and on disk, and the page goes on using it', async (t) => {
  const cases = [
    { name: 'a refused token', reply: () => jsonResponse({ ok: false, error: 'invalid token' }, 401), line: '配方同步失败: douyin (HTTP 401)' },
    { name: 'a cloud that is down', reply: () => textResponse(503, '<html>Service Unavailable</html>'), line: '配方同步失败: douyin (HTTP 503)' },
    { name: 'a reply that is not ok', reply: () => jsonResponse({ ok: false, bundle: signedBundle('9.0.0') }), line: '配方同步失败: douyin (云端答复未成功)' },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const native = installBridge();
      undoAfterTest(native.restore);
      const stored = JSON.stringify(signedBundle('1.0.0'));
      native.store.set('douyin', stored);
      let healthy = false;
      const { calls } = fakeCloud((p) => (p !== 'douyin' || healthy ? jsonResponse({ ok: true, upToDate: true }) : row.reply()));
      const { daemon, lines } = recordingDaemon();

      const failed = await daemon.syncAllRecipes();
      assert.equal(failed.douyin, 'error');
      assert.equal(lines[0], row.line);
      assert.deepEqual(native.callsOf('save_cached_recipe'), []);
      assert.equal(native.store.get('douyin'), stored);
      assert.deepEqual(await daemon.recipeClient.fetchLatestRecipe('douyin'), signedBundle('1.0.0'), 'a direct caller still gets the cached bundle');

      healthy = true;
      lines.length = 0;
      const recovered = await daemon.syncAllRecipes();
      assert.equal(recovered.douyin, '1.0.0');
      assert.equal(lines[0], '配方同步完成: douyin -> v1.0.0');
      assert.equal(calls.at(-4).query.get('currentVersion'), '1.0.0');
    });
  }
});

test('a platform whose request never completes fails with 请求超时 after 60 s and the sync goes on', async () => {
  mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
  const { calls } = fakeCloud((p, call) => (p === 'xiaohongshu' ? silentReply() : p === 'channels' ? replyUntilAborted(call.init) : jsonResponse({ ok: true })));
  const { daemon, lines } = recordingDaemon();
  daemon.start();
  await settle();
  assert.equal(lines.length, 2);
  mock.timers.tick(60000);
  await settle();
  assert.equal(lines.length, 3);
  mock.timers.tick(60000);
  await settle();
  assert.deepEqual(lines, [
    '守护进程已启动（API: http://localhost:3000）',
    '配方同步完成: douyin -> vnone',
    '配方同步失败: xiaohongshu (请求超时)',
    '配方同步失败: channels (请求超时)',
    '配方同步完成: bilibili -> vnone',
  ]);
  assert.deepEqual(calls.map((call) => call.init.signal.aborted), [false, true, true, false]);
  daemon.stop();
});
