import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RecipeCache } from '../bridge_cache.js';
import { JsonValueCount } from '../bounded_reply.js';
import { RecipeClient } from '../recipe_client.js';
import { chunkedResponse, fakeFetch, signedBundle, streamedResponse } from './fakes.mjs';

const VALUE_LIMIT = 1_000_000;
const TOO_MANY = '云端答复的值超过 100 万个';

/** The values that parsing `text` makes: itself and everything inside, keys not counted. */
function parsedValues(value) {
  if (Array.isArray(value)) return 1 + value.reduce((sum, item) => sum + parsedValues(item), 0);
  if (value !== null && typeof value === 'object') return 1 + Object.values(value).reduce((sum, item) => sum + parsedValues(item), 0);
  return 1;
}

function countedIn(text, chunkBytes) {
  const bytes = new TextEncoder().encode(text);
  const count = new JsonValueCount();
  for (let offset = 0; offset < bytes.length; offset += chunkBytes) count.add(bytes.subarray(offset, offset + chunkBytes));
  return count.count;
}

test('the count never falls short of the values parsing makes, and is exact where no container is empty', () => {
  const cases = [
    { name: 'one number', text: '7', count: 1 },
    { name: 'one string', text: '"a, [b] {c}"', count: 1 },
    { name: 'a flat array', text: '[1, 2, 3]', count: 4 },
    { name: 'an object', text: '{"a": 1, "b": [true, null]}', count: 5 },
    // An empty container has no comma to count for it, so it counts twice.
    { name: 'empty containers', text: '[{}, [], {}]', count: 7 },
    { name: 'nesting', text: '[[[["x"]]]]', count: 5 },
    { name: 'structure inside strings', text: '{"k,[{": "v,]}[{", "q": "\\"[,{"}', count: 3 },
    { name: 'escaped backslashes before a quote', text: '["\\\\", ",", "\\\\\\"[,"]', count: 4 },
    { name: 'text outside ASCII', text: '{"抖音": ["🎬", "a,b"]}', count: 4 },
    { name: 'a bundle', text: JSON.stringify({ ok: true, bundle: signedBundle('1.2.0', { steps: [{ id: 'open', selectors: ['.a', '.b'] }] }) }), count: null },
  ];
  for (const row of cases) {
    const parsed = parsedValues(JSON.parse(row.text));
    // Every border between chunks: a string, an escape or a quote split anywhere reads the same.
    for (const chunkBytes of [1, 2, 3, 5, 1 << 20]) {
      const counted = countedIn(row.text, chunkBytes);
      assert.ok(counted >= parsed, `${row.name} in chunks of ${chunkBytes}: counted ${counted}, parsing makes ${parsed}`);
      if (row.count !== null) assert.equal(counted, row.count, `${row.name} in chunks of ${chunkBytes}`);
    }
  }
});

function clientOf(respond) {
  const fake = fakeFetch(respond);
  const cache = new RecipeCache();
  const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fake.fetch, cache });
  return { client, cache, calls: fake.calls };
}

/** An up-to-date reply whose extra member is an array of `items` ones. */
function crowdedReply(items, chunkBytes = 64 * 1024) {
  return chunkedResponse(200, `{"ok":true,"upToDate":true,"pad":[${'1,'.repeat(items - 1)}1]}`, chunkBytes);
}

test('a reply with more values than the page reads is refused; one at the limit is read', async (t) => {
  // {"ok":…,"upToDate":…,"pad":[…]} counts 1, then 1 for "{", 2 for its commas, 1 for "[" and one
  // for each comma in the array: the items and 4.
  const cases = [
    { name: 'at the limit', items: VALUE_LIMIT - 4, outcome: { bundle: null, failure: null } },
    { name: 'one past it', items: VALUE_LIMIT - 3, error: TOO_MANY },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const { client, cache } = clientOf(() => crowdedReply(row.items).response);
      const pending = client.fetchLatestRecipeOutcome('douyin');
      if (row.error) await assert.rejects(pending, { message: row.error });
      else assert.deepEqual(await pending, row.outcome);
      assert.equal(cache.memory.size, 0);
    });
  }
});

test('a crowded reply is cut off while it streams: the stream is cancelled and the request aborted', async () => {
  const chunk = new TextEncoder().encode('[],'.repeat(64 * 1024));
  let first = true;
  const endless = streamedResponse(200, (controller) => {
    if (first) controller.enqueue(new TextEncoder().encode('['));
    first = false;
    controller.enqueue(chunk);
  });
  const { client, calls } = clientOf(() => endless.response);
  await assert.rejects(client.fetchLatestRecipe('douyin'), { message: TOO_MANY });
  assert.equal(endless.stats.cancelled, true, 'the body stream is cancelled');
  assert.equal(calls[0].init.signal.aborted, true, 'the request is aborted');
  // Each "[]," counts two: the limit is reached within 1.5 MiB, and not much more is read.
  assert.ok(endless.stats.bytes <= 2 * 1024 * 1024, `read ${endless.stats.bytes} bytes`);
});

test('a bundle keeps its values: a real one is far below the limit and is accepted', async () => {
  const steps = Array.from({ length: 2000 }, (_, index) => ({ id: `step-${index}`, selectors: ['.a', '.b', '[data-x="1,2"]'], wait: 500 }));
  const bundle = signedBundle('2.0.0', { steps });
  const { client, cache } = clientOf(() => chunkedResponse(200, JSON.stringify({ ok: true, bundle }), 4096).response);
  assert.deepEqual(await client.fetchLatestRecipe('douyin'), bundle);
  assert.deepEqual(cache.memory.get('douyin'), bundle);
});
