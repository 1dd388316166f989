import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { RecipeCache } from '../bridge_cache.js';
import { AssistantDaemon } from '../daemon.js';
import { RecipeClient } from '../recipe_client.js';
import { chunkedResponse, endlessResponse, fakeFetch, jsonResponse, replaceGlobalForTest, settle, signedBundle, stalledBodyResponse, streamedResponse, undoAfterEachTest } from './fakes.mjs';

const LIMIT = 64 * 1024 * 1024;
const TOO_LARGE = '云端答复超过 64 MiB';
undoAfterEachTest();

const OPERATIONS = [
  { name: 'fetchLatestRecipe', run: (client) => client.fetchLatestRecipe('douyin') },
  {
    name: 'requestSelfHeal',
    run: (client) =>
      client.requestSelfHeal({ platform: 'douyin', stepId: 'open', failedSelectors: ['.feed'], pageUrl: 'https://example.com/', rawDomSnapshot: '<p>x</p>' }),
  },
];

function clientOf(respond, options = {}) {
  const fake = fakeFetch(respond);
  const cache = new RecipeCache();
  const client = new RecipeClient({ apiBaseUrl: 'http://localhost:3000', fetchImpl: fake.fetch, cache, ...options });
  return { client, cache, calls: fake.calls };
}

/** A 200 response of `totalBytes` bytes: the JSON text of `value` padded with spaces, in 4 MiB chunks. */
function paddedJsonResponse(value, totalBytes) {
  const head = new TextEncoder().encode(JSON.stringify(value));
  const padding = new Uint8Array(4 * 1024 * 1024).fill(0x20);
  let sent = 0;
  return streamedResponse(200, (controller) => {
    if (sent === 0) {
      controller.enqueue(head);
      sent = head.byteLength;
    } else if (sent < totalBytes) {
      const chunk = padding.subarray(0, Math.min(padding.byteLength, totalBytes - sent));
      controller.enqueue(chunk);
      sent += chunk.byteLength;
    } else {
      controller.close();
    }
  });
}

test('an endless reply body is cut off past 64 MiB: the sync fails, the stream is cancelled and nothing is cached', async (t) => {
  for (const operation of OPERATIONS) {
    await t.test(operation.name, async () => {
      const chunkBytes = 1024 * 1024;
      const endless = endlessResponse(chunkBytes);
      const { client, cache, calls } = clientOf(() => endless.response);
      await assert.rejects(operation.run(client), { message: TOO_LARGE });
      assert.equal(endless.stats.cancelled, true, 'the body stream is cancelled');
      assert.equal(calls[0].init.signal.aborted, true, 'the request is aborted');
      assert.ok(endless.stats.bytes <= LIMIT + 2 * chunkBytes, `read no further than the limit, read ${endless.stats.bytes}`);
      assert.equal(cache.memory.size, 0);
    });
  }
});

test('a reply of exactly 64 MiB is read, one byte more is refused', async (t) => {
  const cases = [
    { bytes: LIMIT, outcome: { bundle: null, failure: null } },
    { bytes: LIMIT + 1, error: TOO_LARGE },
  ];
  for (const row of cases) {
    await t.test(String(row.bytes), async () => {
      const reply = paddedJsonResponse({ ok: true, upToDate: true }, row.bytes);
      const { client } = clientOf(() => reply.response);
      const pending = client.fetchLatestRecipeOutcome('douyin');
      if (row.error) await assert.rejects(pending, { message: row.error });
      else assert.deepEqual(await pending, row.outcome);
    });
  }
});

// The counted bytes are decoded as a whole, so that a character split between chunks survives; a
// byte-order mark is dropped as the response's own JSON reader drops it.
test('a streamed reply is decoded as UTF-8 across chunk borders', async (t) => {
  const bundle = signedBundle('版本一', { note: '抖音 🎬' });
  const text = JSON.stringify({ ok: true, bundle });
  const cases = [
    { name: 'one byte per chunk', text, chunkBytes: 1 },
    { name: 'five bytes per chunk', text, chunkBytes: 5 },
    { name: 'one chunk', text, chunkBytes: 1 << 20 },
    { name: 'with a byte-order mark', text: `\uFEFF${text}`, chunkBytes: 2 },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const { client, cache } = clientOf(() => chunkedResponse(200, row.text, row.chunkBytes).response);
      assert.deepEqual(await client.fetchLatestRecipe('douyin'), bundle);
      assert.deepEqual(cache.memory.get('douyin'), bundle);
    });
  }
});

test('a streamed reply that is not JSON fails with the JSON error, as a reply read whole does', async () => {
  const { client } = clientOf(() => chunkedResponse(200, '<html>oops</html>', 4).response);
  await assert.rejects(client.fetchLatestRecipe('douyin'), { name: 'SyntaxError' });
});

test('the body of an unsuccessful latest reply is cancelled unread', async () => {
  const endless = streamedResponse(503, (controller) => controller.enqueue(new Uint8Array(1024 * 1024)));
  const { client } = clientOf(() => endless.response);
  assert.deepEqual(await client.fetchLatestRecipeOutcome('douyin'), { bundle: null, failure: 'HTTP 503' });
  await settle();
  assert.equal(endless.stats.cancelled, true);
  assert.ok(endless.stats.bytes <= 2 * 1024 * 1024, `read ${endless.stats.bytes} bytes of a body nobody wants`);
});

test('the deadline covers a body that starts and never ends, and cancels its stream', async (t) => {
  for (const operation of OPERATIONS) {
    await t.test(operation.name, async () => {
      mock.timers.enable({ apis: ['setTimeout'] });
      const stalled = stalledBodyResponse('{"ok":true,');
      const { client, calls } = clientOf(() => stalled.response, { requestTimeoutMs: 5000 });
      const pending = operation.run(client);
      const state = { settled: false };
      pending.catch(() => {}).finally(() => (state.settled = true));
      await settle();
      mock.timers.tick(4999);
      await settle();
      assert.equal(state.settled, false);
      assert.equal(stalled.stats.cancelled, false);
      mock.timers.tick(1);
      await assert.rejects(pending, { message: '请求超时' });
      await settle();
      assert.equal(calls[0].init.signal.aborted, true);
      assert.equal(stalled.stats.cancelled, true, 'the body stream is cancelled at the deadline');
    });
  }
});

test('a platform whose reply never ends fails with a clear reason and the other platforms go on', async () => {
  const fake = fakeFetch((url, init, call) => (call.query.get('platform') === 'xiaohongshu' ? endlessResponse().response : jsonResponse({ ok: true, bundle: signedBundle('3.0.0') })));
  replaceGlobalForTest('fetch', fake.fetch);
  const lines = [];
  const daemon = new AssistantDaemon({}, (message) => lines.push(message));
  const result = await daemon.syncAllRecipes();
  assert.deepEqual(lines, [
    '配方同步完成: douyin -> v3.0.0',
    `配方同步失败: xiaohongshu (${TOO_LARGE})`,
    '配方同步完成: channels -> v3.0.0',
    '配方同步完成: bilibili -> v3.0.0',
  ]);
  assert.deepEqual(result, { douyin: '3.0.0', xiaohongshu: 'error', channels: '3.0.0', bilibili: '3.0.0' });
});

/**
 * A loopback HTTP server that answers 200 and then streams `chunk` without end, as fast as the
 * client takes it, every `pauseMs` apart. `closed` resolves once the client has hung up.
 */
async function endlessServer(chunk, pauseMs) {
  let hungUp;
  const closed = new Promise((resolve) => (hungUp = resolve));
  const server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'application/json' });
    let timer = null;
    const send = () => {
      if (response.destroyed) return;
      const more = response.write(chunk);
      if (pauseMs > 0) timer = setTimeout(send, pauseMs);
      else if (more) setImmediate(send);
      else response.once('drain', send);
    };
    response.on('close', () => {
      clearTimeout(timer);
      hungUp();
    });
    send();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, closed, stop: () => new Promise((resolve) => server.close(resolve)) };
}

// The page's fetch is the browser's; Node's own fetch streams its bodies the same way, so these
// show that the cut and the deadline really hang up on a server that goes on sending.
test('against a real server that never stops sending, the client hangs up', { timeout: 30000 }, async (t) => {
  const cases = [
    { name: 'past 64 MiB', chunk: Buffer.alloc(1024 * 1024, 0x20), pauseMs: 0, options: {}, error: TOO_LARGE },
    { name: 'at the deadline', chunk: Buffer.from(' '), pauseMs: 20, options: { requestTimeoutMs: 300 }, error: '请求超时' },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const server = await endlessServer(row.chunk, row.pauseMs);
      try {
        const client = new RecipeClient({ apiBaseUrl: server.url, ...row.options });
        await assert.rejects(client.fetchLatestRecipe('douyin'), { message: row.error });
        await server.closed;
      } finally {
        await server.stop();
      }
    });
  }
});
