import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { getBridgeInvoke, RecipeCache } from '../bridge_cache.js';
import { deferred, installBridge, replaceGlobal, settle, signedBundle } from './fakes.mjs';

let restoreWindow = () => {};
afterEach(() => {
  restoreWindow();
  restoreWindow = () => {};
});

test('getBridgeInvoke answers null wherever the bridge cannot be used', async (t) => {
  const cases = [
    { name: 'no window at all', window: undefined },
    { name: 'window without the bridge', window: {} },
    { name: 'bridge property present but undefined', window: { __TAVRELLE_BRIDGE__: undefined } },
    { name: 'bridge without invoke', window: { __TAVRELLE_BRIDGE__: {} } },
    { name: 'invoke is not a function', window: { __TAVRELLE_BRIDGE__: { invoke: 'yes' } } },
    {
      name: 'reading invoke throws',
      window: {
        __TAVRELLE_BRIDGE__: {
          get invoke() {
            throw new Error('bridge torn down');
          },
        },
      },
    },
    { name: 'window is not an object', window: 42 },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const restore = replaceGlobal('window', row.window);
      if (row.window === undefined) delete globalThis.window;
      try {
        assert.equal(await getBridgeInvoke(), null);
      } finally {
        restore();
      }
    });
  }
});

test('getBridgeInvoke takes invoke from the bridge at each call, bound to the bridge', async () => {
  const bridge = {
    seen: [],
    invoke(name, payload) {
      this.seen.push(['first', name, payload]);
      return 'one';
    },
  };
  restoreWindow = replaceGlobal('window', { __TAVRELLE_BRIDGE__: bridge });
  const first = await getBridgeInvoke();
  assert.equal(await first('load_cached_recipe', { platform: 'douyin' }), 'one');
  bridge.invoke = function later(name) {
    this.seen.push(['later', name]);
    return 'two';
  };
  const second = await getBridgeInvoke();
  assert.equal(await second('save_cached_recipe', {}), 'two');
  assert.deepEqual(bridge.seen, [
    ['first', 'load_cached_recipe', { platform: 'douyin' }],
    ['later', 'save_cached_recipe'],
  ]);
});

test('outside the shell the cache lives in memory and never throws', async () => {
  assert.equal('window' in globalThis, false);
  const cache = new RecipeCache();
  assert.equal(await cache.get('douyin'), null);
  const bundle = signedBundle('1.0.0');
  assert.equal(await cache.set('douyin', bundle), undefined);
  assert.equal(await cache.get('douyin'), bundle);
  assert.equal(await cache.get('bilibili'), null);
});

test('a memory hit answers without asking the native store', async () => {
  const native = installBridge();
  restoreWindow = native.restore;
  const cache = new RecipeCache();
  const bundle = signedBundle('1.0.0');
  await cache.set('douyin', bundle);
  assert.equal(await cache.get('douyin'), bundle);
  assert.equal(await cache.get('douyin'), bundle);
  assert.equal(native.callsOf('load_cached_recipe').length, 0);
});

test('get reads the native store once and keeps what it parsed', async () => {
  const native = installBridge();
  restoreWindow = native.restore;
  native.store.set('channels', JSON.stringify(signedBundle('3.1.0')));
  const cache = new RecipeCache();
  const first = await cache.get('channels');
  assert.deepEqual(first, signedBundle('3.1.0'));
  assert.equal(await cache.get('channels'), first);
  assert.deepEqual(native.callsOf('load_cached_recipe'), [{ name: 'load_cached_recipe', payload: { platform: 'channels' } }]);
  assert.equal(cache.memory.get('channels'), first);
});

test('stored texts that are not a bundle count as nothing stored', async (t) => {
  const cases = [
    { name: 'nothing stored (null)', load: () => null },
    { name: 'empty text', load: () => '' },
    { name: 'not JSON', load: () => '{"recipe": ' },
    { name: 'JSON null', load: () => 'null' },
    { name: 'a bundle without its recipe object', load: () => '{"signature":"s","algorithm":"hmac-sha256"}' },
    { name: 'recipe is not an object', load: () => '{"recipe":"1.0.0"}' },
    { name: 'an array', load: () => '[{"recipe":{"version":"1"}}]' },
    { name: 'a version that is an object', load: () => '{"recipe":{"version":{"toString":1}},"signature":"s","algorithm":"hmac-sha256"}' },
    { name: 'a version that is an array', load: () => '{"recipe":{"version":["1.0.0"]}}' },
    { name: 'a version that is true', load: () => '{"recipe":{"version":true}}' },
    {
      name: 'read error from the store',
      load: () => {
        throw '读取配方缓存失败: Is a directory (os error 21)';
      },
    },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const native = installBridge({ load_cached_recipe: row.load });
      try {
        const cache = new RecipeCache();
        assert.equal(await cache.get('douyin'), null);
        assert.equal(cache.memory.size, 0);
        assert.equal(native.callsOf('load_cached_recipe').length, 1);
      } finally {
        native.restore();
      }
    });
  }
});

test('set stores in memory before it waits and saves the compact JSON text', async () => {
  const save = deferred();
  const native = installBridge({ save_cached_recipe: () => save.promise });
  restoreWindow = native.restore;
  const cache = new RecipeCache();
  const bundle = { recipe: { version: '2.0.0', steps: [{ click: '#a' }] }, signature: 's', algorithm: 'hmac-sha256', note: null };
  let finished = false;
  const pending = cache.set('xiaohongshu', bundle).then(() => {
    finished = true;
  });
  assert.equal(cache.memory.get('xiaohongshu'), bundle);
  assert.equal(await cache.get('xiaohongshu'), bundle);
  await settle();
  assert.equal(finished, false, 'set must wait for the native save');
  save.resolve('/path');
  await pending;
  assert.deepEqual(native.callsOf('save_cached_recipe').map((call) => call.payload), [
    {
      platform: 'xiaohongshu',
      recipeJson: '{"recipe":{"version":"2.0.0","steps":[{"click":"#a"}]},"signature":"s","algorithm":"hmac-sha256","note":null}',
    },
  ]);
});

test('a failing native save is swallowed and the bundle stays in memory', async () => {
  const native = installBridge({
    save_cached_recipe: () => {
      throw '写入配方缓存失败: Permission denied (os error 13)';
    },
  });
  restoreWindow = native.restore;
  const cache = new RecipeCache();
  const bundle = signedBundle('1.0.0');
  await cache.set('bilibili', bundle);
  assert.equal(await cache.get('bilibili'), bundle);
  assert.equal(native.callsOf('load_cached_recipe').length, 0);
});

test('a set that lands while get waits for the store wins over the older stored bundle', async () => {
  const load = deferred();
  const native = installBridge({ load_cached_recipe: () => load.promise });
  restoreWindow = native.restore;
  const cache = new RecipeCache();
  const pendingGet = cache.get('douyin');
  await settle();
  const newer = signedBundle('2.0.0');
  await cache.set('douyin', newer);
  load.resolve(JSON.stringify(signedBundle('1.0.0')));
  assert.equal(await pendingGet, newer);
  assert.equal(cache.memory.get('douyin'), newer);
});
