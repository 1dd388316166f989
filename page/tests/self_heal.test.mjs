import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RecipeClient } from '../recipe_client.js';
import { fakeFetch, installBridge, jsonResponse, signedBundle, textResponse } from './fakes.mjs';

const HEAL_REQUEST = Object.freeze({
  platform: 'xiaohongshu',
  stepId: 'open-comments',
  failedSelectors: ['.comment-list'],
  pageUrl: 'https://www.example.com/note/1',
  rawDomSnapshot: '<div class="note">  hello  </div>',
  currentVersion: '1.0.0',
});

test('a healed bundle is cached only when it passes the same test as a latest one', async (t) => {
  const healed = signedBundle('1.0.1', { healedStep: 'open-comments' });
  const cases = [
    { name: 'signed, with status 200 and ok', status: 200, reply: { ok: true, bundle: healed }, cached: true },
    { name: 'signed, with status 201', status: 201, reply: { ok: 1, bundle: healed }, cached: true },
    { name: 'without a signature', status: 200, reply: { ok: true, bundle: { ...healed, signature: undefined } }, cached: false },
    { name: 'with an empty signature', status: 200, reply: { ok: true, bundle: { ...healed, signature: '' } }, cached: false },
    { name: 'with the algorithm in upper case', status: 200, reply: { ok: true, bundle: { ...healed, algorithm: 'HMAC-SHA256' } }, cached: false },
    { name: 'without an algorithm', status: 200, reply: { ok: true, bundle: { ...healed, algorithm: undefined } }, cached: false },
    { name: 'without its recipe', status: 200, reply: { ok: true, bundle: { ...healed, recipe: undefined } }, cached: false },
    { name: 'with a version that is an object', status: 200, reply: { ok: true, bundle: { ...healed, recipe: { version: { toString: 1 } } } }, cached: false },
    { name: 'with a version that is true', status: 200, reply: { ok: true, bundle: { ...healed, recipe: { version: true } } }, cached: false },
    { name: 'signed, but ok is false', status: 200, reply: { ok: false, bundle: healed }, cached: false },
    { name: 'signed, but status 500', status: 500, reply: { ok: true, bundle: healed }, cached: false },
    { name: 'no bundle', status: 200, reply: { ok: true }, cached: false },
    { name: 'a bundle that is text', status: 200, reply: { ok: true, bundle: 'healed' }, cached: false },
    { name: 'a reply that is null', status: 200, reply: null, cached: false },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const native = installBridge();
      try {
        const before = JSON.stringify(signedBundle('1.0.0'));
        native.store.set('xiaohongshu', before);
        const sent = JSON.stringify(row.reply);
        const { fetch } = fakeFetch(() => textResponse(row.status, sent));
        const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch });
        const reply = await client.requestSelfHeal(HEAL_REQUEST);
        assert.deepEqual(reply, JSON.parse(sent), 'the reply goes back unchanged');
        if (row.cached) {
          assert.equal(await client.cache.get('xiaohongshu'), reply.bundle);
          assert.equal(native.store.get('xiaohongshu'), JSON.stringify(reply.bundle));
        } else {
          assert.equal(native.callsOf('save_cached_recipe').length, 0);
          assert.equal(native.store.get('xiaohongshu'), before);
          assert.deepEqual(await client.cache.get('xiaohongshu'), signedBundle('1.0.0'));
        }
      } finally {
        native.restore();
      }
    });
  }
});

test('a bundle refused on heal is not used by the next sync that the cloud answers as up to date', async () => {
  const { fetch, calls } = fakeFetch((url) =>
    url.endsWith('/heal') ? jsonResponse({ ok: true, bundle: { recipe: { version: '9.9.9' } } }) : jsonResponse({ ok: true, upToDate: true }),
  );
  const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch });
  await client.requestSelfHeal(HEAL_REQUEST);
  assert.equal(await client.fetchLatestRecipe('xiaohongshu'), null);
  assert.equal(calls[1].query.get('currentVersion'), null);
});

test('the heal request carries the cleaned snapshot and the client headers', async () => {
  const { fetch, calls } = fakeFetch(() => jsonResponse({ ok: true }));
  const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000/', authHeaderValue: 'tok', fetchImpl: fetch });
  await client.requestSelfHeal({ ...HEAL_REQUEST, currentVersion: undefined });
  assert.equal(calls[0].url, 'http://localhost:3000/api/local-assistant/recipes/heal');
  assert.equal(calls[0].init.method, 'POST');
  assert.deepEqual(calls[0].init.headers, { 'Content-Type': 'application/json', Authorization: 'Bearer tok' });
  assert.equal(
    calls[0].init.body,
    '{"platform":"xiaohongshu","stepId":"open-comments","failedSelectors":[".comment-list"],"pageUrl":"https://www.example.com/note/1","domSnapshot":"<div class=\\"note\\"> hello </div>"}',
  );
});
