import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AssistantDaemon } from '../daemon.js';
import { RecipeClient } from '../recipe_client.js';
import { isUsableBundle, refusalOf } from '../recipe_bundle.js';
import { fakeFetch, installBridge, jsonResponse, replaceGlobalForTest, signedBundle, undoAfterEachTest, undoAfterTest } from './fakes.mjs';

const INVALID = (platform) => `收到版本号不合法的配方包: ${platform}`;
undoAfterEachTest();

// Version texts at and around what the page keeps: one short word of at most 64 characters.
const VERSION_TEXTS = [
  { name: '64 characters', version: 'v'.repeat(64), kept: true },
  { name: '64 characters outside the BMP', version: '𝟙'.repeat(64), kept: true },
  { name: '2.0.0-rc.1+build.7', version: '2.0.0-rc.1+build.7', kept: true },
  { name: '65 characters', version: 'v'.repeat(65), kept: false },
  { name: '65 characters outside the BMP', version: '𝟙'.repeat(65), kept: false },
  { name: 'a space', version: '1.0 beta', kept: false },
  { name: 'a tab', version: '1.0\tbeta', kept: false },
  { name: 'a newline', version: '1.0\n', kept: false },
  { name: 'NUL', version: '1.0\u0000', kept: false },
  { name: 'DEL', version: '1.0\u007f', kept: false },
  { name: 'a C1 control', version: '1.0\u0085', kept: false },
  { name: 'a no-break space', version: '1.0\u00a0beta', kept: false },
  { name: '1 MiB', version: '1'.repeat(1024 * 1024), kept: false },
];

test('a version text is kept only as one word of at most 64 characters', async (t) => {
  for (const row of VERSION_TEXTS) {
    await t.test(row.name, () => {
      const bundle = signedBundle(row.version);
      assert.equal(refusalOf(bundle, 'douyin'), row.kept ? null : INVALID('douyin'));
      assert.equal(isUsableBundle(bundle), row.kept);
    });
  }
});

test('a received bundle whose version cannot be kept is refused and the stored one stays', async (t) => {
  for (const row of VERSION_TEXTS) {
    await t.test(row.name, async () => {
      const native = installBridge();
      undoAfterTest(native.restore);
      const before = JSON.stringify(signedBundle('1.0.0'));
      native.store.set('douyin', before);
      const { fetch } = fakeFetch(() => jsonResponse({ ok: true, bundle: signedBundle(row.version) }));
      const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch });
      if (row.kept) {
        assert.deepEqual(await client.fetchLatestRecipe('douyin'), signedBundle(row.version));
        assert.equal(native.store.get('douyin'), JSON.stringify(signedBundle(row.version)));
      } else {
        await assert.rejects(client.fetchLatestRecipe('douyin'), { message: INVALID('douyin') });
        assert.deepEqual(client.cache.memory.get('douyin'), signedBundle('1.0.0'));
        assert.equal(native.store.get('douyin'), before);
        assert.equal(native.callsOf('save_cached_recipe').length, 0);
      }
    });
  }
});

test('a stored bundle whose version cannot be kept is not offered as currentVersion and the next bundle replaces it', async (t) => {
  for (const row of VERSION_TEXTS) {
    await t.test(row.name, async () => {
      const native = installBridge();
      undoAfterTest(native.restore);
      native.store.set('douyin', JSON.stringify(signedBundle(row.version)));
      const { fetch, calls } = fakeFetch(() => jsonResponse({ ok: true, bundle: signedBundle('2.0.0') }));
      const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch });
      assert.deepEqual(await client.fetchLatestRecipe('douyin'), signedBundle('2.0.0'));
      assert.equal(calls[0].query.get('currentVersion'), row.kept ? row.version : null);
      assert.equal(native.store.get('douyin'), JSON.stringify(signedBundle('2.0.0')));
    });
  }
});

test('a platform poisoned by a 1 MiB version syncs again once the cloud sends a good bundle', async () => {
  const huge = 'x'.repeat(1024 * 1024);
  const native = installBridge();
  undoAfterTest(native.restore);
  native.store.set('douyin', JSON.stringify(signedBundle(huge)));
  let version = huge;
  const { fetch, calls } = fakeFetch(() => jsonResponse({ ok: true, bundle: signedBundle(version) }));
  replaceGlobalForTest('fetch', fetch);
  const lines = [];
  const daemon = new AssistantDaemon({}, (line) => lines.push(line));

  assert.equal((await daemon.syncAllRecipes()).douyin, 'error');
  assert.equal(lines[0], `配方同步失败: douyin (${INVALID('douyin')})`);
  version = '3.1.0';
  assert.equal((await daemon.syncAllRecipes()).douyin, '3.1.0');
  assert.equal(lines[4], '配方同步完成: douyin -> v3.1.0');
  assert.ok(calls.every((call) => call.query.get('currentVersion') === null && call.url.length < 200), 'no request carries the huge version');
  assert.equal(native.store.get('douyin'), JSON.stringify(signedBundle('3.1.0')));
});
