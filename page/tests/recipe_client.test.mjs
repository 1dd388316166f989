import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { RecipeCache, RecipeClient } from '../main.js';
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
    { name: 'version needing escapes', cached: signedBundle('1.0 beta+1&x'), query: 'platform=douyin&currentVersion=1.0+beta%2B1%26x' },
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
