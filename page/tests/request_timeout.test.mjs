import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { RecipeCache } from '../bridge_cache.js';
import { RecipeClient } from '../recipe_client.js';
import { fakeFetch, jsonResponse, replaceGlobal, replyUntilAborted, settle, signedBundle, silentReply, textResponse, undoAfterEachTest } from './fakes.mjs';

const DEFAULT_TIMEOUT = 60000;
undoAfterEachTest();

const OPERATIONS = [
  { name: 'fetchLatestRecipe', run: (client) => client.fetchLatestRecipe('douyin') },
  { name: 'fetchLatestRecipeOutcome', run: (client) => client.fetchLatestRecipeOutcome('douyin') },
  {
    name: 'requestSelfHeal',
    run: (client) =>
      client.requestSelfHeal({ platform: 'douyin', stepId: 'open', failedSelectors: ['.feed'], pageUrl: 'https://example.com/', rawDomSnapshot: '<p>x</p>' }),
  },
];

const STALLS = [
  { name: 'a fetch that never settles', respond: () => silentReply() },
  { name: 'a fetch that honours the abort signal', respond: (url, init) => replyUntilAborted(init) },
  { name: 'a reply whose body never arrives', respond: () => ({ status: 200, json: () => silentReply() }) },
];

/** Runs `promise` and reports whether it has settled so far, without ever rejecting unhandled. */
function watch(promise) {
  const state = { settled: false };
  promise.then(
    () => (state.settled = true),
    () => (state.settled = true),
  );
  return state;
}

test('a request without a complete reply in time fails with 请求超时 and caches nothing', async (t) => {
  for (const operation of OPERATIONS) {
    for (const stall of STALLS) {
      await t.test(`${operation.name}, ${stall.name}`, async () => {
        mock.timers.enable({ apis: ['setTimeout'] });
        const { fetch, calls } = fakeFetch(stall.respond);
        const cache = new RecipeCache();
        const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch, cache });
        const pending = operation.run(client);
        const state = watch(pending);
        await settle();
        mock.timers.tick(DEFAULT_TIMEOUT - 1);
        await settle();
        assert.equal(state.settled, false, 'still waiting one millisecond before the limit');
        assert.equal(calls[0].init.signal.aborted, false);
        mock.timers.tick(1);
        await assert.rejects(pending, (error) => {
          assert.ok(error instanceof Error);
          assert.equal(error.message, '请求超时');
          return true;
        });
        assert.equal(calls[0].init.signal.aborted, true, 'the request itself is aborted');
        assert.equal(cache.memory.size, 0);
      });
    }
  }
});

test('requestTimeoutMs sets the limit', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const { fetch } = fakeFetch(() => silentReply());
  const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch, requestTimeoutMs: 5000 });
  const pending = client.fetchLatestRecipe('douyin');
  const state = watch(pending);
  await settle();
  mock.timers.tick(4999);
  await settle();
  assert.equal(state.settled, false);
  mock.timers.tick(1);
  await assert.rejects(pending, { message: '请求超时' });
});

// A timer given no number, or more than a timer can hold, would fire at once in the page.
test('a requestTimeoutMs that is not a usable delay gives the default or the longest timer', async (t) => {
  const cases = [
    { option: undefined, delay: DEFAULT_TIMEOUT },
    { option: null, delay: DEFAULT_TIMEOUT },
    { option: 250, delay: 250 },
    { option: 0, delay: DEFAULT_TIMEOUT },
    { option: -1, delay: DEFAULT_TIMEOUT },
    { option: Number.NaN, delay: DEFAULT_TIMEOUT },
    { option: Number.POSITIVE_INFINITY, delay: DEFAULT_TIMEOUT },
    { option: '5000', delay: DEFAULT_TIMEOUT },
    { option: 2 ** 31, delay: 2 ** 31 - 1 },
    { option: 2 ** 53, delay: 2 ** 31 - 1 },
  ];
  for (const row of cases) {
    await t.test(String(row.option), async () => {
      const delays = [];
      const cleared = [];
      const restoreSet = replaceGlobal('setTimeout', (_callback, delay) => {
        delays.push(delay);
        return { timer: delays.length };
      });
      const restoreClear = replaceGlobal('clearTimeout', (handle) => cleared.push(handle));
      try {
        const { fetch } = fakeFetch(() => jsonResponse({ ok: true }));
        const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fetch, requestTimeoutMs: row.option });
        assert.equal(await client.fetchLatestRecipe('douyin'), null);
        assert.deepEqual(delays, [row.delay]);
        assert.deepEqual(cleared, [{ timer: 1 }]);
      } finally {
        restoreClear();
        restoreSet();
      }
    });
  }
});

test('the timer is cleared however the request settles', async (t) => {
  const cases = [
    { name: 'a new bundle', respond: () => jsonResponse({ ok: true, bundle: signedBundle('2.0.0') }) },
    { name: 'status 401', respond: () => jsonResponse({ ok: false }, 401) },
    { name: 'a network failure', respond: () => Promise.reject(new TypeError('Failed to fetch')) },
    {
      name: 'a fetch that throws before it returns a promise',
      respond: () => {
        throw new TypeError('Invalid URL');
      },
    },
    { name: 'a body that is not JSON', respond: () => textResponse(200, 'not json') },
    { name: 'an unsigned bundle', respond: () => jsonResponse({ ok: true, bundle: { recipe: { version: '2' } } }) },
  ];
  for (const operation of OPERATIONS) {
    for (const row of cases) {
      await t.test(`${operation.name}, ${row.name}`, async () => {
        mock.timers.enable({ apis: ['setTimeout'] });
        const inits = [];
        const fetchImpl = (url, init) => {
          inits.push(init);
          return row.respond(url, init);
        };
        const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl });
        const outcome = await operation.run(client).then(
          (value) => ({ value }),
          (error) => ({ error }),
        );
        assert.notEqual(outcome.error?.message, '请求超时');
        mock.timers.tick(DEFAULT_TIMEOUT * 2);
        await settle();
        assert.equal(inits[0].signal.aborted, false, 'a settled request must not be aborted later');
      });
    }
  }
});
