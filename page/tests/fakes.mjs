// Stand-ins for what the window gives the page: the shell's bridge, fetch and a few DOM elements.

import { afterEach, mock } from 'node:test';

/** A promise with its settle functions, to hold a fake reply until the test lets it go. */
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every pending promise chain and queued callback run. */
export async function settle() {
  for (let round = 0; round < 20; round += 1) await new Promise((done) => setImmediate(done));
}

export function signedBundle(version, extra = {}) {
  return { recipe: { version, steps: ['open', 'scroll'] }, signature: `sig-${version}`, algorithm: 'hmac-sha256', ...extra };
}

/** A response whose json() parses the given text, as the Fetch Standard's reader does. */
export function textResponse(status, text) {
  return { status, ok: status >= 200 && status <= 299, json: async () => JSON.parse(text) };
}

export function jsonResponse(body, status = 200) {
  return textResponse(status, JSON.stringify(body));
}

/**
 * A fetch that records each call and answers through `respond(url, init, call)`, which returns a
 * response (or a promise of one) or throws to stand for a network failure.
 */
export function fakeFetch(respond) {
  const calls = [];
  const fetch = async (url, init) => {
    const call = { url: String(url), init, query: new URL(String(url)).searchParams };
    calls.push(call);
    return respond(call.url, init, call);
  };
  return { fetch, calls };
}

/** A reply that never comes, as from a cloud that accepts the connection and then stays silent. */
export function silentReply() {
  return new Promise(() => {});
}

/** A reply that never comes but ends when the request's signal aborts, as the Fetch Standard's fetch does. */
export function replyUntilAborted(init) {
  return new Promise((_resolve, reject) => {
    init.signal.addEventListener('abort', () => reject(new DOMException('This operation was aborted', 'AbortError')));
  });
}

/**
 * A response whose body is a byte stream that `produce(controller, stats)` feeds on each pull, as
 * the Fetch Standard's response does; its json() must not be used. `stats` counts the bytes handed
 * out and records whether the reader cancelled the stream.
 */
export function streamedResponse(status, produce) {
  const stats = { bytes: 0, cancelled: false };
  const body = new ReadableStream({
    pull: (controller) => produce({ enqueue: (chunk) => ((stats.bytes += chunk.byteLength), controller.enqueue(chunk)), close: () => controller.close() }, stats),
    cancel: () => {
      stats.cancelled = true;
    },
  });
  const json = () => Promise.reject(new Error('the body stream must be read, not json()'));
  return { response: { status, ok: status >= 200 && status <= 299, body, json }, stats };
}

/** A 200 response whose body never ends: every pull hands out another chunk of JSON whitespace. */
export function endlessResponse(chunkBytes = 1024 * 1024) {
  const chunk = new Uint8Array(chunkBytes).fill(0x20);
  return streamedResponse(200, (controller) => controller.enqueue(chunk));
}

/** A 200 response that sends `text` and then stays open, sending nothing more. */
export function stalledBodyResponse(text) {
  let sent = false;
  return streamedResponse(200, (controller) => {
    if (sent) return new Promise(() => {});
    sent = true;
    controller.enqueue(new TextEncoder().encode(text));
    return undefined;
  });
}

/** A response that sends the bytes of `text` in chunks of `chunkBytes`, then ends. */
export function chunkedResponse(status, text, chunkBytes) {
  const bytes = new TextEncoder().encode(text);
  let offset = 0;
  return streamedResponse(status, (controller) => {
    if (offset >= bytes.length) return controller.close();
    controller.enqueue(bytes.slice(offset, offset + chunkBytes));
    offset += chunkBytes;
    return undefined;
  });
}

/** Replaces a global for one test; the returned function puts the old value back. */
export function replaceGlobal(name, value) {
  const had = Object.hasOwn(globalThis, name);
  const previous = globalThis[name];
  globalThis[name] = value;
  return () => {
    if (had) globalThis[name] = previous;
    else delete globalThis[name];
  };
}

const undoers = [];

/** Runs `undo` once the current test has ended; the last one registered runs first. */
export function undoAfterTest(undo) {
  undoers.push(undo);
}

/** Replaces the global `name` with `value` until the current test has ended. */
export function replaceGlobalForTest(name, value) {
  undoAfterTest(replaceGlobal(name, value));
}

/** Makes the calling test file undo after each test what the test changed, and reset mocked timers. */
export function undoAfterEachTest() {
  afterEach(() => {
    while (undoers.length > 0) undoers.pop()();
    mock.timers.reset();
  });
}

/**
 * A cloud behind the page's fetch until the current test has ended: `respond(platform, call)`
 * answers each request (by default with a signed bundle at version "PLATFORM-1"); the calls are
 * recorded in `calls`.
 */
export function fakeCloud(respond = (platform) => jsonResponse({ ok: true, bundle: signedBundle(`${platform}-1`) })) {
  const fake = fakeFetch((url, init, call) => respond(call.query.get('platform'), call));
  replaceGlobalForTest('fetch', fake.fetch);
  return fake;
}

/**
 * Installs `window.__TAVRELLE_BRIDGE__` backed by an in-memory store of bundle texts. `handlers`
 * may override a command: (payload) => value, or throw/reject to stand for a native failure.
 */
export function installBridge(handlers = {}) {
  const store = new Map();
  const calls = [];
  const defaults = {
    load_cached_recipe: ({ platform }) => store.get(platform) ?? null,
    save_cached_recipe: ({ platform, recipeJson }) => {
      store.set(platform, recipeJson);
      return `/home/test/.tavrelle-desktop/workspaces/_recipes/${platform}.json`;
    },
  };
  const bridge = {
    async invoke(name, payload) {
      calls.push({ name, payload });
      const handler = handlers[name] ?? defaults[name];
      if (!handler) throw `Command ${name} not found`;
      return handler(payload);
    },
  };
  const restore = replaceGlobal('window', { __TAVRELLE_BRIDGE__: bridge });
  return { bridge, store, calls, restore, callsOf: (name) => calls.filter((call) => call.name === name) };
}

/** A text node of a FakeElement. */
class FakeText {
  constructor(data) {
    this.data = data;
    this.parent = null;
  }

  remove() {
    this.parent?.children.splice(this.parent.children.indexOf(this), 1);
    this.parent = null;
  }
}

const fakeOwnerDocument = Object.freeze({ createTextNode: (data) => new FakeText(String(data)) });

/**
 * Just enough of an element for the panel: text held in text nodes as a browser holds it, value,
 * a checkbox's checked state, whether it was given the focus, click and change listeners; markup
 * is refused.
 */
export class FakeElement {
  constructor(id, text = '') {
    this.id = id;
    this.children = [];
    this.textContent = text;
    this.value = '';
    this.checked = false;
    this.focused = false;
    this.listeners = [];
  }

  get ownerDocument() {
    return fakeOwnerDocument;
  }

  get textContent() {
    return this.children.map((node) => node.data).join('');
  }

  set textContent(text) {
    for (const node of [...this.children]) node.remove();
    const value = String(text);
    if (value !== '') this.insertBefore(new FakeText(value), null);
  }

  get firstChild() {
    return this.children[0] ?? null;
  }

  get lastChild() {
    return this.children.at(-1) ?? null;
  }

  insertBefore(node, reference) {
    if (!(node instanceof FakeText)) throw new TypeError('only text nodes go into a fake element');
    node.remove();
    const at = reference === null ? this.children.length : this.children.indexOf(reference);
    if (at < 0) throw new Error('the reference node is not a child of this element');
    this.children.splice(at, 0, node);
    node.parent = this;
    return node;
  }

  set innerHTML(_markup) {
    throw new Error('the panel must never write markup');
  }

  addEventListener(type, listener) {
    this.listeners.push({ type, listener });
  }

  focus() {
    this.focused = true;
  }

  click() {
    for (const { type, listener } of this.listeners) if (type === 'click') listener({ type });
  }

  /** Ticks or clears a checkbox as a person does: the state changes, then "change" fires. */
  setChecked(checked) {
    this.checked = checked;
    for (const { type, listener } of this.listeners) if (type === 'change') listener({ type });
  }
}

/** The panel's elements with their initial texts, minus any ids listed in `missing`. */
export function fakePanelDocument({ missing = [] } = {}) {
  const initial = {
    'status-badge': '待启动',
    'api-base-input': '',
    'token-input': '',
    'btn-start': '启动守护进程',
    'btn-stop': '停止',
    'btn-sync-recipes': '立即同步签名配方',
    'log-output': '等待初始化...',
    'remember-connection': '',
    'start-at-login': '',
  };
  for (const platform of ['douyin', 'xiaohongshu', 'channels', 'bilibili']) {
    for (const column of ['version', 'synced', 'failure']) initial[`platform-${platform}-${column}`] = '—';
  }
  initial['platform-health'] = '';
  const elements = new Map();
  for (const [id, text] of Object.entries(initial)) {
    if (!missing.includes(id)) elements.set(id, new FakeElement(id, text));
  }
  if (elements.has('platform-health')) elements.get('platform-health').hidden = true;
  return { elements, getElementById: (id) => elements.get(id) ?? null };
}
