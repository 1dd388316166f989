import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { RecipeCache } from '../bridge_cache.js';
import { RecipeClient } from '../recipe_client.js';
import { fakeFetch, installBridge, jsonResponse, replaceGlobal, signedBundle, textResponse } from './fakes.mjs';

const UNSIGNED = (platform) => `收到未签名或算法不合法的配方包: ${platform}`;
const NO_RECIPE = (platform) => `收到缺少 recipe 对象的配方包: ${platform}`;

let restoreWindow = () => {};
afterEach(() => {
  restoreWindow();
  restoreWindow = () => {};
});

async function cacheHolding(platform, bundle) {
  const cache = new RecipeCache();
  if (bundle) await cache.set(platform, bundle);
  return cache;
}

test('buildHeaders always sends JSON and adds the bearer authorization only for a token', (t) => {
  const cases = [
    { token: undefined, auth: undefined },
    { token: '', auth: undefined },
    { token: 'abc123', auth: 'Bearer abc123' },
    { token: 'Bearer abc123', auth: 'Bearer abc123' },
    { token: 'bearer abc123', auth: 'Bearer bearer abc123' },
    { token: 'BEARER abc', auth: 'Bearer BEARER abc' },
    { token: 'Bearer', auth: 'Bearer Bearer' },
    { token: 'Bearerabc', auth: 'Bearer Bearerabc' },
  ];
  for (const row of cases) {
    t.diagnostic(`token ${JSON.stringify(row.token)}`);
    const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', authHeaderValue: row.token, fetchImpl: fetch });
    const expected = { 'Content-Type': 'application/json' };
    if (row.auth !== undefined) expected.Authorization = row.auth;
    assert.deepEqual(client.buildHeaders(), expected, `token ${JSON.stringify(row.token)}`);
  }
});

test('request addresses join the base without its trailing slashes and keep any base path', async () => {
  const cases = [
    { base: 'http://localhost:3000', origin: 'http://localhost:3000' },
    { base: 'http://localhost:3000/', origin: 'http://localhost:3000' },
    { base: 'http://localhost:3000///', origin: 'http://localhost:3000' },
    { base: 'https://cloud.example.com/v2/', origin: 'https://cloud.example.com/v2' },
    { base: 'https://cloud.example.com//v2', origin: 'https://cloud.example.com//v2' },
  ];
  for (const row of cases) {
    const { fetch, calls } = fakeFetch(() => jsonResponse({ ok: true }));
    const client = new RecipeClient({ apiBaseUrl: row.base, fetchImpl: fetch });
    assert.equal(client.apiBaseUrl, row.origin, row.base);
    await client.fetchLatestRecipe('douyin');
    await client.requestSelfHeal({ platform: 'douyin', rawDomSnapshot: '' });
    assert.deepEqual(
      calls.map((call) => call.url),
      [`${row.origin}/api/local-assistant/recipes/latest?platform=douyin`, `${row.origin}/api/local-assistant/recipes/heal`],
      row.base,
    );
  }
});

test('the latest query carries currentVersion only for a cached version', async () => {
  const cases = [
    { name: 'nothing cached', cached: null, query: 'platform=douyin' },
    { name: 'cached 1.2.0', cached: signedBundle('1.2.0'), query: 'platform=douyin&currentVersion=1.2.0' },
    { name: 'cached empty version', cached: signedBundle(''), query: 'platform=douyin' },
    { name: 'cached without version', cached: { recipe: {}, signature: 's', algorithm: 'hmac-sha256' }, query: 'platform=douyin' },
    { name: 'version needing escapes', cached: signedBundle('1.0-beta+1&x=%'), query: 'platform=douyin&currentVersion=1.0-beta%2B1%26x%3D%25' },
  ];
  for (const row of cases) {
    const { fetch, calls } = fakeFetch(() => jsonResponse({ ok: true, upToDate: true }));
    const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch, cache: await cacheHolding('douyin', row.cached) });
    await client.fetchLatestRecipe('douyin');
    assert.equal(calls[0].url, `http://localhost:3000/api/local-assistant/recipes/latest?${row.query}`, row.name);
  }
});

test('the latest request is a GET with the client headers and no body', async () => {
  const { fetch, calls } = fakeFetch(() => jsonResponse({ ok: true }));
  const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', authHeaderValue: 'tok', fetchImpl: fetch });
  await client.fetchLatestRecipe('bilibili');
  assert.equal(calls.length, 1);
  assert.equal(calls[0].init.method, 'GET');
  assert.equal(calls[0].init.body, undefined);
  assert.deepEqual(calls[0].init.headers, { 'Content-Type': 'application/json', Authorization: 'Bearer tok' });
});

test('fetchLatestRecipe decides its outcome in the documented order', async (t) => {
  const cached = signedBundle('1.0.0');
  const fresh = signedBundle('2.0.0', { selectors: { title: '.t' } });
  const cases = [
    { name: 'status 401, cached', cached, reply: textResponse(401, '{"ok":false}'), expect: 'cached' },
    { name: 'status 401, nothing cached', cached: null, reply: textResponse(401, '{"ok":false}'), expect: 'null' },
    { name: 'status 500 with a body that is not JSON', cached, reply: textResponse(500, '<html>'), expect: 'cached' },
    { name: 'status 199', cached, reply: textResponse(199, JSON.stringify({ ok: true, bundle: fresh })), expect: 'cached' },
    { name: 'status 300 with a bundle', cached, reply: textResponse(300, JSON.stringify({ ok: true, bundle: fresh })), expect: 'cached' },
    { name: 'status 299 with a bundle', cached, reply: jsonResponse({ ok: true, bundle: fresh }, 299), expect: 'fresh' },
    { name: 'ok false with a bundle', cached, reply: jsonResponse({ ok: false, bundle: fresh }), expect: 'cached' },
    { name: 'ok missing with a bundle', cached: null, reply: jsonResponse({ bundle: fresh }), expect: 'null' },
    { name: 'reply is a number', cached, reply: jsonResponse(7), expect: 'cached' },
    { name: 'up to date ignores a bundle', cached, reply: jsonResponse({ ok: true, upToDate: true, bundle: fresh }), expect: 'cached' },
    { name: 'up to date, nothing cached, no bundle', cached: null, reply: jsonResponse({ ok: true, upToDate: true }), expect: 'null' },
    { name: 'up to date, nothing cached, a bundle', cached: null, reply: jsonResponse({ ok: true, upToDate: true, bundle: fresh }), expect: 'fresh' },
    { name: 'signed bundle replaces the cached one', cached, reply: jsonResponse({ ok: true, bundle: fresh }), expect: 'fresh' },
    { name: 'signed bundle of the cached version', cached, reply: jsonResponse({ ok: true, bundle: signedBundle('1.0.0', { n: 2 }) }), expect: 'fresh' },
    { name: 'no bundle', cached, reply: jsonResponse({ ok: true }), expect: 'cached' },
    { name: 'algorithm in upper case', cached, reply: jsonResponse({ ok: true, bundle: { ...fresh, algorithm: 'HMAC-SHA256' } }), expect: UNSIGNED('douyin') },
    { name: 'another algorithm', cached, reply: jsonResponse({ ok: true, bundle: { ...fresh, algorithm: 'sha256' } }), expect: UNSIGNED('douyin') },
    { name: 'algorithm missing', cached: null, reply: jsonResponse({ ok: true, bundle: { ...fresh, algorithm: undefined } }), expect: UNSIGNED('douyin') },
    { name: 'empty signature', cached, reply: jsonResponse({ ok: true, bundle: { ...fresh, signature: '' } }), expect: UNSIGNED('douyin') },
    { name: 'signature missing', cached, reply: jsonResponse({ ok: true, bundle: { ...fresh, signature: undefined } }), expect: UNSIGNED('douyin') },
    { name: 'signed bundle without recipe', cached, reply: jsonResponse({ ok: true, bundle: { signature: 's', algorithm: 'hmac-sha256' } }), expect: NO_RECIPE('douyin') },
    { name: 'signed bundle whose recipe is text', cached, reply: jsonResponse({ ok: true, bundle: { recipe: 'x', signature: 's', algorithm: 'hmac-sha256' } }), expect: NO_RECIPE('douyin') },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const cache = await cacheHolding('douyin', row.cached);
      const { fetch } = fakeFetch(() => row.reply);
      const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch, cache });
      const outcome = client.fetchLatestRecipe('douyin');
      if (row.expect === 'cached') {
        assert.equal(await outcome, row.cached);
        assert.equal(await cache.get('douyin'), row.cached);
      } else if (row.expect === 'null') {
        assert.equal(await outcome, null);
        assert.equal(cache.memory.size, 0);
      } else if (row.expect === 'fresh') {
        const expectedBundle = JSON.parse(JSON.stringify(await row.reply.json())).bundle;
        const result = await outcome;
        assert.deepEqual(result, expectedBundle);
        assert.equal(await cache.get('douyin'), result);
      } else {
        await assert.rejects(outcome, { message: row.expect });
        assert.equal(cache.memory.get('douyin') ?? null, row.cached);
      }
    });
  }
});

test('failures of the request and of the reply body reach the caller', async (t) => {
  const cases = [
    { name: 'network failure', respond: () => Promise.reject(new TypeError('Failed to fetch')), error: { name: 'TypeError', message: 'Failed to fetch' } },
    { name: 'reply is not JSON', respond: () => textResponse(200, 'not json'), error: { name: 'SyntaxError' } },
    { name: 'reply is JSON null', respond: () => textResponse(200, 'null'), error: { name: 'TypeError' } },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const cache = await cacheHolding('channels', signedBundle('1.0.0'));
      const { fetch } = fakeFetch(row.respond);
      const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch, cache });
      await assert.rejects(client.fetchLatestRecipe('channels'), row.error);
      assert.deepEqual(cache.memory.get('channels'), signedBundle('1.0.0'));
    });
  }
});

test('an accepted bundle goes to the native store as the compact JSON of what the cloud sent', async () => {
  const native = installBridge();
  restoreWindow = native.restore;
  const sent = '{ "ok": true, "bundle": { "recipe": { "version": "2.0.0", "steps": [1, 2] },\n "signature": "sig", "algorithm": "hmac-sha256", "extra": null } }';
  const { fetch } = fakeFetch(() => textResponse(200, sent));
  const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch });
  await client.fetchLatestRecipe('douyin');
  assert.equal(
    native.store.get('douyin'),
    '{"recipe":{"version":"2.0.0","steps":[1,2]},"signature":"sig","algorithm":"hmac-sha256","extra":null}',
  );
});

test('a bundle found in the native store is offered to the cloud as currentVersion', async () => {
  const native = installBridge();
  restoreWindow = native.restore;
  native.store.set('xiaohongshu', JSON.stringify(signedBundle('4.2.1')));
  const { fetch, calls } = fakeFetch(() => jsonResponse({ ok: true, upToDate: true }));
  const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch });
  assert.deepEqual(await client.fetchLatestRecipe('xiaohongshu'), signedBundle('4.2.1'));
  assert.equal(calls[0].query.get('currentVersion'), '4.2.1');
});

test('the default request function is the global fetch, bound to the global object', async () => {
  let receiver = null;
  const restoreFetch = replaceGlobal('fetch', function recordingFetch() {
    receiver = this;
    return Promise.resolve(jsonResponse({ ok: true }));
  });
  try {
    const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: null, cache: null });
    assert.equal(await client.fetchLatestRecipe('douyin'), null);
    assert.equal(receiver, globalThis);
    assert.ok(client.cache instanceof RecipeCache);
    assert.equal(client.cache.memory.size, 0);
  } finally {
    restoreFetch();
  }
});

test('trailing-slash trimming stays linear on a base full of inner slashes', () => {
  const inner = `http://localhost:3000${'/'.repeat(100000)}x`;
  const started = performance.now();
  const client = new RecipeClient({ apiBaseUrl: `${inner}///`, fetchImpl: fetch });
  assert.ok(performance.now() - started < 500, 'trimming took too long');
  assert.equal(client.apiBaseUrl, inner);
});

test('fetchLatestRecipeOutcome names why the cloud did not answer with success, with the same bundle', async (t) => {
  const cached = signedBundle('1.0.0');
  const fresh = signedBundle('2.0.0');
  const cases = [
    { name: 'status 401', cached, reply: () => jsonResponse({ ok: false, error: 'bad token' }, 401), bundle: cached, failure: 'HTTP 401' },
    { name: 'status 503 with a page, nothing cached', cached: null, reply: () => textResponse(503, '<html>down</html>'), bundle: null, failure: 'HTTP 503' },
    { name: 'status 300 with a bundle', cached, reply: () => jsonResponse({ ok: true, bundle: fresh }, 300), bundle: cached, failure: 'HTTP 300' },
    { name: 'status 199', cached, reply: () => jsonResponse({ ok: true }, 199), bundle: cached, failure: 'HTTP 199' },
    { name: 'ok false with a bundle', cached, reply: () => jsonResponse({ ok: false, bundle: fresh }), bundle: cached, failure: '云端答复未成功' },
    { name: 'ok missing', cached: null, reply: () => jsonResponse({ upToDate: true }), bundle: null, failure: '云端答复未成功' },
    { name: 'ok zero', cached, reply: () => jsonResponse({ ok: 0 }), bundle: cached, failure: '云端答复未成功' },
    { name: 'reply is a number', cached, reply: () => jsonResponse(7), bundle: cached, failure: '云端答复未成功' },
    { name: 'up to date', cached, reply: () => jsonResponse({ ok: true, upToDate: true }), bundle: cached, failure: null },
    { name: 'no bundle, nothing cached', cached: null, reply: () => jsonResponse({ ok: true }), bundle: null, failure: null },
    { name: 'a new bundle', cached, reply: () => jsonResponse({ ok: true, bundle: fresh }), bundle: fresh, failure: null },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const outcomeCache = await cacheHolding('douyin', row.cached);
      const direct = await cacheHolding('douyin', row.cached);
      const { fetch } = fakeFetch(row.reply);
      const outcome = await new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch, cache: outcomeCache }).fetchLatestRecipeOutcome('douyin');
      assert.deepEqual(outcome, { bundle: row.bundle, failure: row.failure });
      assert.deepEqual(await new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch, cache: direct }).fetchLatestRecipe('douyin'), row.bundle);
      assert.deepEqual(outcomeCache.memory.get('douyin') ?? null, row.bundle ?? null, 'the cache holds what was answered');
    });
  }
});

test('a received bundle needs a version that is text or a finite number', async (t) => {
  const INVALID = (platform) => `收到版本号不合法的配方包: ${platform}`;
  const withVersion = (version) => ({ recipe: { version, steps: [] }, signature: 'sig', algorithm: 'hmac-sha256' });
  // Values JSON cannot carry come from a reader that hands back objects, as a custom fetch may.
  const parsed = (body) => ({ status: 200, json: async () => body });
  const cases = [
    { name: 'an object with toString', reply: jsonResponse({ ok: true, bundle: withVersion({ toString: 1 }) }), refused: true },
    { name: 'an empty object', reply: jsonResponse({ ok: true, bundle: withVersion({}) }), refused: true },
    { name: 'an array', reply: jsonResponse({ ok: true, bundle: withVersion(['1.0.0']) }), refused: true },
    { name: 'true', reply: jsonResponse({ ok: true, bundle: withVersion(true) }), refused: true },
    { name: 'false', reply: jsonResponse({ ok: true, bundle: withVersion(false) }), refused: true },
    { name: 'NaN', reply: parsed({ ok: true, bundle: withVersion(Number.NaN) }), refused: true },
    { name: 'Infinity', reply: parsed({ ok: true, bundle: withVersion(Number.POSITIVE_INFINITY) }), refused: true },
    { name: 'a big integer', reply: parsed({ ok: true, bundle: withVersion(10n) }), refused: true },
    { name: 'text', reply: jsonResponse({ ok: true, bundle: withVersion('2.0.0') }), refused: false },
    { name: 'empty text', reply: jsonResponse({ ok: true, bundle: withVersion('') }), refused: false },
    { name: 'a number', reply: jsonResponse({ ok: true, bundle: withVersion(7) }), refused: false },
    { name: 'zero', reply: jsonResponse({ ok: true, bundle: withVersion(0) }), refused: false },
    { name: 'null', reply: jsonResponse({ ok: true, bundle: withVersion(null) }), refused: false },
    { name: 'missing', reply: jsonResponse({ ok: true, bundle: withVersion(undefined) }), refused: false },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const native = installBridge();
      try {
        const before = JSON.stringify(signedBundle('1.0.0'));
        native.store.set('douyin', before);
        const { fetch } = fakeFetch(() => row.reply);
        const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch });
        if (row.refused) {
          await assert.rejects(client.fetchLatestRecipe('douyin'), { message: INVALID('douyin') });
          assert.deepEqual(client.cache.memory.get('douyin'), signedBundle('1.0.0'));
          assert.equal(native.store.get('douyin'), before);
          assert.equal(native.callsOf('save_cached_recipe').length, 0);
        } else {
          const bundle = await client.fetchLatestRecipe('douyin');
          assert.deepEqual(bundle, (await row.reply.json()).bundle);
          assert.equal(native.store.get('douyin'), JSON.stringify(bundle));
        }
      } finally {
        native.restore();
      }
    });
  }
});

test('a cached value that is not a usable bundle counts as nothing cached and never breaks the request', async (t) => {
  const cases = [
    { name: 'version is an object with toString', value: { recipe: { version: { toString: 1 } } } },
    { name: 'version is a symbol', value: { recipe: { version: Symbol('1.0.0') } } },
    { name: 'version is NaN', value: { recipe: { version: Number.NaN } } },
    { name: 'version is Infinity', value: { recipe: { version: Number.POSITIVE_INFINITY } } },
    { name: 'version is a big integer', value: { recipe: { version: 10n } } },
    { name: 'version is a boxed text', value: { recipe: { version: new String('1.0.0') } } },
    { name: 'recipe is null', value: { recipe: null, signature: 's', algorithm: 'hmac-sha256' } },
    { name: 'an array of bundles', value: [signedBundle('1.0.0')] },
    { name: 'a text', value: '{"recipe":{"version":"1.0.0"}}' },
    { name: 'a number', value: 42 },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const cache = new RecipeCache();
      await cache.set('douyin', row.value);
      const { fetch, calls } = fakeFetch(() => jsonResponse({ ok: true, upToDate: true }));
      const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch, cache });
      assert.equal(await client.fetchLatestRecipe('douyin'), null);
      assert.equal(calls[0].url, 'http://localhost:3000/api/local-assistant/recipes/latest?platform=douyin');
    });
  }
});

test('a stored bundle with an unusable version does not block its platform and is replaced', async () => {
  const native = installBridge();
  restoreWindow = native.restore;
  native.store.set('channels', '{"recipe":{"version":{"toString":1}},"signature":"s","algorithm":"hmac-sha256"}');
  const { fetch, calls } = fakeFetch(() => jsonResponse({ ok: true, bundle: signedBundle('2.0.0') }));
  const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch });
  assert.deepEqual(await client.fetchLatestRecipe('channels'), signedBundle('2.0.0'));
  assert.equal(calls[0].url, 'http://localhost:3000/api/local-assistant/recipes/latest?platform=channels');
  assert.equal(native.store.get('channels'), JSON.stringify(signedBundle('2.0.0')));
});
