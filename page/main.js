// The control page's whole script: page-side recipe cache, cloud recipe client, daemon controller,
// panel wiring and the self-heal request. It has no imports and needs no build step, so the window
// loads it as it is and Node runs it unchanged in the tests, where there is no window and no bridge.

export const SUPPORTED_PLATFORMS = Object.freeze(['douyin', 'xiaohongshu', 'channels', 'bilibili']);

export const DEFAULT_DAEMON_CONFIG = Object.freeze({
  apiBaseUrl: 'http://localhost:3000',
  authHeaderValue: '',
  recipePollIntervalMs: 900 * 1000,
  idleThresholdSeconds: 900,
  commentLookbackDays: 7,
  maxCommentsPerSync: 100,
});

const BRIDGE_OBJECT_NAME = '__TAVRELLE_BRIDGE__';
const LATEST_RECIPE_PATH = '/api/local-assistant/recipes/latest';
const HEAL_RECIPE_PATH = '/api/local-assistant/recipes/heal';
const ACCEPTED_ALGORITHM = 'hmac-sha256';
const BEARER_PREFIX = 'Bearer ';
const DEFAULT_SNAPSHOT_LIMIT = 24000;
const DEFAULT_REQUEST_TIMEOUT_MS = 60 * 1000;
// Timers take a signed 32-bit delay and fire at once for anything larger.
const LONGEST_TIMER_DELAY_MS = 2 ** 31 - 1;
// The native store keeps no bundle larger than this, so a longer reply could never be used; a cloud
// that streams without end must be cut off before it fills the page's memory.
const REPLY_BYTE_LIMIT = 64 * 1024 * 1024;
const PANEL_LOG_LIMIT = 80;

// ---------------------------------------------------------------------------------------------
// Bridge access and the page-side recipe cache

/**
 * Resolves to the shell's command-invoke function, or null outside the shell. The function is
 * taken from the bridge object at each call, so the script has no load-time dependency on it.
 */
export async function getBridgeInvoke() {
  try {
    const host = globalThis.window;
    if (host === undefined || host === null || !(BRIDGE_OBJECT_NAME in host)) return null;
    const bridge = host[BRIDGE_OBJECT_NAME];
    const invoke = bridge.invoke;
    return typeof invoke === 'function' ? invoke.bind(bridge) : null;
  } catch {
    return null;
  }
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// The version goes into a query and a log line, so only a value that turns into text without
// running anything of the bundle's own is accepted; null stands for no version, like absence.
function isValidVersion(version) {
  return version === undefined || version === null || typeof version === 'string' || Number.isFinite(version);
}

// Every bundle this page keeps or reports must have a recipe object with a usable version: the
// version is read from it everywhere, and a bundle without one can neither be compared nor shown.
// A stored or cached bundle that fails this counts as nothing stored, so it cannot block a platform.
function isUsableBundle(bundle) {
  return isPlainObject(bundle) && isPlainObject(bundle.recipe) && isValidVersion(bundle.recipe.version);
}

/** Keeps the last accepted bundle per platform in memory and, inside the shell, in the native store. */
export class RecipeCache {
  constructor() {
    this.memory = new Map();
  }

  /** Resolves to the platform's bundle or null; never rejects. */
  async get(platform) {
    const hit = this.memory.get(platform);
    if (hit) return hit;
    const stored = await loadStoredBundle(platform);
    // A set() that finished while the native read was pending holds the newer bundle.
    const newer = this.memory.get(platform);
    if (newer) return newer;
    if (stored === null) return null;
    this.memory.set(platform, stored);
    return stored;
  }

  /** Keeps the bundle in memory at once, then persists it; native failures are swallowed. */
  async set(platform, bundle) {
    this.memory.set(platform, bundle);
    const invoke = await getBridgeInvoke();
    if (invoke === null) return;
    try {
      await invoke('save_cached_recipe', { platform, recipeJson: JSON.stringify(bundle) });
    } catch {
      // The memory copy stays authoritative; the next accepted bundle tries the store again.
    }
  }
}

// A stored text that is missing, unreadable, not JSON or not a bundle counts as nothing stored.
async function loadStoredBundle(platform) {
  const invoke = await getBridgeInvoke();
  if (invoke === null) return null;
  try {
    const text = await invoke('load_cached_recipe', { platform });
    if (!text) return null;
    const bundle = JSON.parse(text);
    return isUsableBundle(bundle) ? bundle : null;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------------------------------------
// Cloud recipe client

// A loop instead of /\/+$/: that pattern retries every inner run of slashes and turns quadratic.
function withoutTrailingSlashes(text) {
  let end = text.length;
  while (end > 0 && text[end - 1] === '/') end -= 1;
  return text.slice(0, end);
}

function isSuccessStatus(status) {
  return status >= 200 && status <= 299;
}

function isSignedBundle(bundle) {
  return Boolean(bundle.signature) && bundle.algorithm === ACCEPTED_ALGORITHM;
}

/**
 * The one test for a bundle that arrives from the cloud, on every road that caches it: null when
 * the bundle may be kept, otherwise the reason for refusing it.
 */
function refusalOf(bundle, platform) {
  if (!isSignedBundle(bundle)) return `收到未签名或算法不合法的配方包: ${platform}`;
  if (!isPlainObject(bundle) || !isPlainObject(bundle.recipe)) return `收到缺少 recipe 对象的配方包: ${platform}`;
  if (!isValidVersion(bundle.recipe.version)) return `收到版本号不合法的配方包: ${platform}`;
  return null;
}

function requestTimeoutFrom(option) {
  if (!Number.isFinite(option) || option <= 0) return DEFAULT_REQUEST_TIMEOUT_MS;
  return Math.min(option, LONGEST_TIMER_DELAY_MS);
}

// `cached` is null or a usable bundle, so its version is text, a finite number or absent.
function latestRecipeQuery(platform, cached) {
  const query = new URLSearchParams();
  query.append('platform', platform);
  const version = cached === null ? undefined : cached.recipe.version;
  if (version) query.append('currentVersion', version);
  return query;
}

/** Client for the cloud recipe API; build a new one to change the API base or the token. */
export class RecipeClient {
  constructor({ apiBaseUrl, authHeaderValue, cache, fetchImpl, requestTimeoutMs } = {}) {
    this.apiBaseUrl = withoutTrailingSlashes(apiBaseUrl);
    this.authHeaderValue = authHeaderValue;
    this.cache = cache ?? new RecipeCache();
    this.fetchImpl = fetchImpl ?? globalThis.fetch.bind(globalThis);
    this.requestTimeoutMs = requestTimeoutFrom(requestTimeoutMs);
  }

  /** Headers for every request: JSON content type, plus the bearer authorization when a token is set. */
  buildHeaders() {
    const headers = { 'Content-Type': 'application/json' };
    const token = this.authHeaderValue;
    if (typeof token === 'string' && token !== '') {
      headers.Authorization = token.startsWith(BEARER_PREFIX) ? token : BEARER_PREFIX + token;
    }
    return headers;
  }

  /**
   * Resolves to the bundle to use for the platform: a newly accepted one, the cached one, or null.
   * A refused token or an unsuccessful reply also resolves to the cached bundle. Rejects on
   * network and JSON errors, on a timeout and on a bundle that fails the acceptance test.
   */
  async fetchLatestRecipe(platform) {
    const { bundle } = await this.fetchLatestRecipeOutcome(platform);
    return bundle;
  }

  /**
   * Does the work of fetchLatestRecipe and also tells whether the cloud answered with success:
   * resolves to { bundle, failure }, where failure is null, "HTTP {status}" or "云端答复未成功".
   * The bundle is the same as fetchLatestRecipe's in every case; rejects as it does.
   */
  async fetchLatestRecipeOutcome(platform) {
    const cached = await this.cachedBundle(platform);
    const query = latestRecipeQuery(platform, cached);
    const url = `${this.apiBaseUrl}${LATEST_RECIPE_PATH}?${query}`;
    // The body of an unsuccessful reply is never read: a server that is down may send anything.
    const { status, reply } = await this.exchange(url, { method: 'GET' }, isSuccessStatus);
    if (!isSuccessStatus(status)) return { bundle: cached, failure: `HTTP ${status}` };
    if (!reply.ok) return { bundle: cached, failure: '云端答复未成功' };
    if ((reply.upToDate && cached !== null) || !reply.bundle) return { bundle: cached, failure: null };
    const refusal = refusalOf(reply.bundle, platform);
    if (refusal !== null) throw new Error(refusal);
    await this.cache.set(platform, reply.bundle);
    return { bundle: reply.bundle, failure: null };
  }

  /**
   * Sends a cleaned page snapshot to the heal endpoint and caches the returned bundle when the
   * reply is a success and the bundle passes the same test as a latest one. Resolves to the parsed
   * reply whatever its status; rejects on network and JSON errors and on a timeout.
   */
  async requestSelfHeal(request) {
    const body = JSON.stringify(healRequestBody(request));
    const url = `${this.apiBaseUrl}${HEAL_RECIPE_PATH}`;
    const { status, reply } = await this.exchange(url, { method: 'POST', body }, () => true);
    if (isSuccessStatus(status) && reply?.ok && reply.bundle && refusalOf(reply.bundle, request.platform) === null) {
      await this.cache.set(request.platform, reply.bundle);
    }
    return reply;
  }

  // A custom cache may hand back anything; only a usable bundle counts as cached.
  async cachedBundle(platform) {
    const cached = await this.cache.get(platform);
    return isUsableBundle(cached) ? cached : null;
  }

  // Sends one request with the client's headers and, when `readsBodyOf(status)` holds, reads its
  // reply body as JSON, all within the client's time limit: a cloud that accepts the connection and
  // never answers, or answers without end, must not leave a sync pending for good. The deadline
  // aborts the request, which also cancels a body still streaming in. The race also covers a fetch
  // that ignores the abort signal.
  async exchange(url, init, readsBodyOf) {
    const controller = new AbortController();
    let timer = null;
    const expired = new Promise((_resolve, reject) => {
      timer = setTimeout(() => {
        // Rejected before aborting, so that the timeout and not the fetch's abort error wins the race.
        reject(new Error('请求超时'));
        controller.abort();
      }, this.requestTimeoutMs);
    });
    const answered = (async () => {
      const response = await this.fetchImpl(url, { ...init, headers: this.buildHeaders(), signal: controller.signal });
      if (readsBodyOf(response.status)) return { status: response.status, reply: await readBoundedJson(response, controller) };
      // An unread body would go on streaming into the page.
      discardBody(response);
      return { status: response.status, reply: undefined };
    })();
    try {
      return await Promise.race([answered, expired]);
    } finally {
      clearTimeout(timer);
    }
  }
}

function discardBody(response) {
  const body = response.body;
  if (body !== undefined && body !== null && !body.locked) body.cancel().catch(() => {});
}

/**
 * Reads a reply body as JSON, no more than REPLY_BYTE_LIMIT bytes of it. The bytes are taken chunk
 * by chunk as they arrive, so that a larger or endless body is cut off while it streams (the stream
 * is cancelled and the request aborted) instead of being gathered whole first, and they are decoded
 * once at the end, as the response's own JSON reader does: the script never builds up a giant
 * string piece by piece. An abort of the request cancels the stream too, so that the page stops
 * receiving at once. A response without a body stream is left to its own JSON reader.
 */
async function readBoundedJson(response, controller) {
  const body = response.body;
  if (body === undefined || body === null) return response.json();
  const reader = body.getReader();
  const cancel = () => void reader.cancel().catch(() => {});
  const { signal } = controller;
  if (signal.aborted) {
    cancel();
    throw new Error('请求超时');
  }
  signal.addEventListener('abort', cancel, { once: true });
  const chunks = [];
  let length = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (signal.aborted) throw new Error('请求超时');
      if (done) break;
      if (!(value instanceof Uint8Array)) throw new TypeError('云端答复不是字节流');
      length += value.byteLength;
      if (length > REPLY_BYTE_LIMIT) {
        cancel();
        controller.abort();
        throw new Error('云端答复超过 64 MiB');
      }
      chunks.push(value);
    }
  } finally {
    signal.removeEventListener('abort', cancel);
  }
  return JSON.parse(new TextDecoder().decode(joinedBytes(chunks, length)));
}

function joinedBytes(chunks, length) {
  if (chunks.length === 1) return chunks[0];
  const bytes = new Uint8Array(length);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return bytes;
}

function healRequestBody(request) {
  return {
    platform: request.platform,
    stepId: request.stepId,
    failedSelectors: request.failedSelectors,
    pageUrl: request.pageUrl,
    domSnapshot: sanitizeDomSnapshot(request.rawDomSnapshot),
    currentVersion: request.currentVersion,
  };
}

// ---------------------------------------------------------------------------------------------
// Daemon controller

function failureText(failure) {
  return failure instanceof Error ? failure.message : String(failure);
}

function failedSync(platform, reason) {
  return { entry: 'error', message: `配方同步失败: ${platform} (${reason})`, reason };
}

/**
 * Keeps every platform's bundle in step with the cloud, at start and on a repeating timer.
 * `onSynced(platform, outcome)` hears each platform's result right after its log line:
 * { ok: true, version } with the version held ("none" when there is none), or
 * { ok: false, reason } with the text the log line gives in parentheses.
 */
export class AssistantDaemon {
  constructor(config = {}, onLog = null, onSynced = null) {
    this.config = { ...DEFAULT_DAEMON_CONFIG, ...config };
    this.onLog = onLog ?? (() => {});
    this.onSynced = onSynced ?? (() => {});
    this.recipeClient = this.buildRecipeClient();
    this.pollTimer = null;
    this.running = false;
  }

  isRunning() {
    return this.running;
  }

  /** Lays the given keys over the configuration and starts over with a new client and empty cache. */
  updateConfig(partial) {
    this.config = { ...this.config, ...partial };
    this.recipeClient = this.buildRecipeClient();
  }

  /** Syncs each platform in turn; a platform's failure is logged and recorded as "error". */
  async syncAllRecipes() {
    const result = {};
    for (const platform of SUPPORTED_PLATFORMS) {
      const outcome = await this.syncPlatform(platform);
      result[platform] = outcome.entry;
      this.onLog(outcome.message);
      this.onSynced(platform, outcome.reason === null ? { ok: true, version: outcome.entry } : { ok: false, reason: outcome.reason });
    }
    return result;
  }

  start() {
    if (this.running) return;
    this.running = true;
    this.onLog(`守护进程已启动（API: ${this.config.apiBaseUrl}）`);
    this.beginSync();
    this.pollTimer = setInterval(() => this.beginSync(), this.config.recipePollIntervalMs);
  }

  stop() {
    if (!this.running) return;
    this.running = false;
    if (this.pollTimer !== null) {
      clearInterval(this.pollTimer);
      this.pollTimer = null;
    }
    this.onLog('守护进程已停止');
  }

  buildRecipeClient() {
    return new RecipeClient({
      apiBaseUrl: this.config.apiBaseUrl,
      authHeaderValue: this.config.authHeaderValue,
    });
  }

  // Timed and immediate syncs are not awaited: they may overlap, and each reports through onLog.
  beginSync() {
    void this.syncAllRecipes();
  }

  // The client is read afresh per platform so that a configuration applied mid-sync takes effect.
  // An unsuccessful reply is a failure here, though the client's callers get the cached bundle:
  // a refused token or a cloud that is down must not read as a completed sync.
  async syncPlatform(platform) {
    try {
      const { bundle, failure } = await this.recipeClient.fetchLatestRecipeOutcome(platform);
      if (failure !== null) return failedSync(platform, failure);
      const entry = bundle ? (bundle.recipe.version ?? 'none') : 'none';
      return { entry, message: `配方同步完成: ${platform} -> v${entry}`, reason: null };
    } catch (failure) {
      return failedSync(platform, failureText(failure));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Desktop services: the remembered connection, start at login, notifications

/**
 * Calls one of the shell's desktop commands: resolves to { value, error }, where error is the
 * command's error text or null. Outside the shell nothing is remembered or shown, so every call
 * resolves to { value: null, error: null }, as if the desktop had nothing to say.
 */
export async function callDesktop(name, payload = {}) {
  const invoke = await getBridgeInvoke();
  if (invoke === null) return { value: null, error: null };
  try {
    return { value: await invoke(name, payload), error: null };
  } catch (failure) {
    return { value: null, error: failureText(failure) };
  }
}

/**
 * Hears each platform's sync result and, once every platform has been heard of, reports them to
 * the desktop in one call: the native side keeps the sync's health across page loads and decides
 * what to notify, so that platforms failing together make one notice and a reloaded page reporting
 * the same failures makes none.
 */
export function syncReporter() {
  let heard = {};
  return (platform, outcome) => {
    heard[platform] = outcome.ok ? { ok: true } : { ok: false, reason: outcome.reason };
    if (!SUPPORTED_PLATFORMS.every((name) => Object.hasOwn(heard, name))) return;
    void callDesktop('report_sync', { platforms: heard });
    heard = {};
  };
}

const NO_VALUE_TEXT = '—';

function twoDigits(number) {
  return String(number).padStart(2, '0');
}

/** The local date and time as "YYYY-MM-DD HH:mm:ss", as a person reads a clock. */
export function localTimeText(date) {
  const day = `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
  return `${day} ${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}:${twoDigits(date.getSeconds())}`;
}

/**
 * The card of the four platforms: per platform the version held, the local time of the last
 * successful sync and the last failure's reason, each in its own cell found by id
 * ("platform-{platform}-version", "-synced", "-failure"). Cells are written as plain text.
 */
export class PlatformBoard {
  constructor(doc) {
    this.cells = new Map();
    for (const platform of SUPPORTED_PLATFORMS) {
      const cell = (column) => doc.getElementById(`platform-${platform}-${column}`);
      this.cells.set(platform, { version: cell('version'), synced: cell('synced'), failure: cell('failure') });
    }
  }

  update(platform, outcome, when) {
    const cells = this.cells.get(platform);
    if (!cells) return;
    if (outcome.ok) {
      setText(cells.version, outcome.version === 'none' ? '无' : `v${outcome.version}`);
      setText(cells.synced, localTimeText(when));
    } else {
      setText(cells.failure, outcome.reason);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Control panel

const PANEL_ELEMENT_IDS = Object.freeze({
  badge: 'status-badge',
  apiInput: 'api-base-input',
  tokenInput: 'token-input',
  startButton: 'btn-start',
  stopButton: 'btn-stop',
  syncButton: 'btn-sync-recipes',
  logOutput: 'log-output',
  rememberBox: 'remember-connection',
  loginBox: 'start-at-login',
});

function findPanelElements(doc) {
  const elements = {};
  for (const [name, id] of Object.entries(PANEL_ELEMENT_IDS)) elements[name] = doc.getElementById(id);
  return elements;
}

// The log is written as plain text: messages carry cloud-supplied text that must never become markup.
// Each line is a text node of its own, newest first, every line but the oldest ending in a line
// feed, so the block reads exactly as the lines joined by line feeds. A message adds one line and
// drops the oldest instead of rewriting all 80: a rewrite left kilobytes of text behind per
// message, which the script engine collected only once the page fell idle, so that a busy log
// kept the page's memory climbing.
function createPanelLog(output) {
  let count = 0;
  return (message) => {
    if (!output) return;
    const line = `[${new Date().toISOString()}] ${message}`;
    if (count === 0) {
      output.textContent = line;
      count = 1;
      return;
    }
    output.insertBefore(output.ownerDocument.createTextNode(`${line}\n`), output.firstChild);
    count += 1;
    if (count > PANEL_LOG_LIMIT) {
      output.lastChild.remove();
      count -= 1;
      const oldest = output.lastChild;
      oldest.data = oldest.data.slice(0, -1);
    }
  };
}

// The shell loads the page again when its web process ended, naming why in the fragment
// (`#restarted=crashed`). Only the reasons below are read; anything else in the fragment is not.
const PAGE_RESTART_NOTICES = Object.freeze({
  crashed: '页面已重新启动：页面进程意外退出',
  memory: '页面已重新启动：页面进程超出内存上限',
});

/** The log line for a restart that `location`'s fragment names, or null; the fragment is dropped. */
function takeRestartNotice(location, history) {
  if (!location) return null;
  const match = /^#restarted=([a-z]+)$/.exec(location.hash ?? '');
  if (!match || !Object.hasOwn(PAGE_RESTART_NOTICES, match[1])) return null;
  // A reload by hand is no restart: the address loses its fragment once it has been read.
  history?.replaceState(null, '', `${location.pathname}${location.search}`);
  return PAGE_RESTART_NOTICES[match[1]];
}

function configFromInputs({ apiInput, tokenInput }) {
  const apiBaseUrl = apiInput ? apiInput.value.trim() : '';
  return {
    apiBaseUrl: apiBaseUrl || DEFAULT_DAEMON_CONFIG.apiBaseUrl,
    authHeaderValue: tokenInput ? tokenInput.value.trim() : '',
  };
}

function setText(element, text) {
  if (element) element.textContent = text;
}

function onClick(element, handler) {
  if (element) element.addEventListener('click', handler);
}

function onChange(element, handler) {
  if (element) element.addEventListener('change', handler);
}

// Keeps the API base in the settings and the token in the desktop's secret store; says in the
// log when the token could not be kept, and why.
async function rememberConnection(config, log) {
  const { value, error } = await callDesktop('remember_connection', { apiBaseUrl: config.apiBaseUrl, token: config.authHeaderValue });
  if (error !== null) log(`无法记住连接: ${error}`);
  else if (isPlainObject(value) && value.tokenProblem) log(`令牌无法保存到系统密钥环，只记住了 API 地址: ${value.tokenProblem}`);
}

async function forgetConnection(log) {
  const { error } = await callDesktop('forget_connection');
  log(error === null ? '已不再记住连接' : `无法忘记连接: ${error}`);
}

// Shows the real state of start at login after asking for a change, whatever the answer.
async function changeStartAtLogin(box, log) {
  const { value, error } = await callDesktop('set_start_at_login', { enabled: box.checked });
  if (error !== null) {
    log(`无法更改登录时启动: ${error}`);
    const { value: actual } = await callDesktop('get_start_at_login');
    box.checked = actual === true;
  } else if (typeof value === 'boolean') {
    box.checked = value;
  }
}

/** Wires the panel's elements to one daemon; missing elements are skipped. */
export function initControlPanel() {
  const doc = globalThis.document;
  if (!doc) return;
  const elements = findPanelElements(doc);
  const log = createPanelLog(elements.logOutput);
  const restartNotice = takeRestartNotice(globalThis.location, globalThis.history);
  if (restartNotice) log(restartNotice);
  if (elements.apiInput) elements.apiInput.value = DEFAULT_DAEMON_CONFIG.apiBaseUrl;
  const board = new PlatformBoard(doc);
  const report = syncReporter();
  const onSynced = (platform, outcome) => {
    board.update(platform, outcome, new Date());
    report(platform, outcome);
  };
  const daemon = new AssistantDaemon(DEFAULT_DAEMON_CONFIG, log, onSynced);
  const start = (config) => {
    daemon.updateConfig(config);
    daemon.start();
    setText(elements.badge, '运行中');
    void callDesktop('set_daemon_running', { running: true });
  };
  onClick(elements.startButton, () => {
    const config = configFromInputs(elements);
    start(config);
    if (elements.rememberBox?.checked) void rememberConnection(config, log);
  });
  onClick(elements.stopButton, () => {
    daemon.stop();
    setText(elements.badge, '已停止');
    void callDesktop('set_daemon_running', { running: false });
  });
  // The sync button deliberately ignores the inputs: it uses whatever start last applied.
  onClick(elements.syncButton, () => {
    void daemon.syncAllRecipes();
  });
  // Ticked while the daemon runs, the box remembers what it runs with; otherwise the next start does.
  onChange(elements.rememberBox, () => {
    if (!elements.rememberBox.checked) void forgetConnection(log);
    else if (daemon.isRunning()) void rememberConnection({ apiBaseUrl: daemon.config.apiBaseUrl, authHeaderValue: daemon.config.authHeaderValue }, log);
  });
  onChange(elements.loginBox, () => void changeStartAtLogin(elements.loginBox, log));
  listenForDesktopCommands(elements);
  return restoreDesktopState(elements, log, start);
}

// The desktop (the tray menu) hands the page a command as a 'tavrelle-native' event on the window,
// named in its detail; each runs exactly as a click on its button does. Anything else is ignored.
function listenForDesktopCommands(elements) {
  const buttons = { sync: elements.syncButton, start: elements.startButton, stop: elements.stopButton };
  globalThis.addEventListener?.('tavrelle-native', (event) => {
    const command = event?.detail?.command;
    if (typeof command === 'string' && Object.hasOwn(buttons, command)) buttons[command]?.click();
  });
}

// At load: the real state of start at login, and a remembered connection filled in and started
// exactly as a click on start would, unless its token could not be read back.
async function restoreDesktopState(elements, log, start) {
  // A page loaded anew runs no daemon, whatever the one before it did.
  await callDesktop('set_daemon_running', { running: false });
  const login = await callDesktop('get_start_at_login');
  if (elements.loginBox && typeof login.value === 'boolean') elements.loginBox.checked = login.value;
  const { value: saved, error } = await callDesktop('load_remembered_connection');
  if (error !== null) {
    log(`无法读取记住的连接: ${error}`);
    return;
  }
  if (!isPlainObject(saved) || typeof saved.apiBaseUrl !== 'string') return;
  if (elements.rememberBox) elements.rememberBox.checked = true;
  if (elements.apiInput) elements.apiInput.value = saved.apiBaseUrl;
  if (elements.tokenInput) elements.tokenInput.value = typeof saved.token === 'string' ? saved.token : '';
  if (saved.tokenProblem) {
    log(`无法取回记住的令牌，请输入令牌后启动: ${saved.tokenProblem}`);
    return;
  }
  const token = typeof saved.token === 'string' ? saved.token.trim() : '';
  start({ apiBaseUrl: saved.apiBaseUrl.trim() || DEFAULT_DAEMON_CONFIG.apiBaseUrl, authHeaderValue: token });
}

// ---------------------------------------------------------------------------------------------
// DOM snapshot sanitizer

// Removes "<name ...>...</name>" left to right, shortest content first, matching the tag name in
// any ASCII case. Each search is for a fixed pattern and starts where the previous one ended, so
// the work stays linear. Once an opener finds no closing tag after its own ">", no later opener can
// either, so the scan stops there instead of rescanning to the end for every opener.
function removeElements(text, name) {
  const opener = new RegExp(`<${name}\\b`, 'gi');
  const closer = new RegExp(`</${name}>`, 'gi');
  const kept = [];
  let position = 0;
  for (;;) {
    opener.lastIndex = position;
    const open = opener.exec(text);
    if (open === null) break;
    const tagEnd = text.indexOf('>', opener.lastIndex);
    if (tagEnd === -1) break;
    closer.lastIndex = tagEnd + 1;
    if (closer.exec(text) === null) break;
    kept.push(text.slice(position, open.index));
    position = closer.lastIndex;
  }
  kept.push(text.slice(position));
  return kept.join('');
}

// Removes "<!--...-->" left to right with the same early stop as removeElements.
function removeComments(text) {
  const kept = [];
  let position = 0;
  for (;;) {
    const start = text.indexOf('<!--', position);
    if (start === -1) break;
    const end = text.indexOf('-->', start + 4);
    if (end === -1) break;
    kept.push(text.slice(position, start));
    position = end + 3;
  }
  kept.push(text.slice(position));
  return kept.join('');
}

function maskPhoneNumbers(text) {
  return text.replace(/\b1[3-9]\d{9}\b/g, '[PHONE]');
}

function collapseWhitespaceRuns(text) {
  return text.replace(/\s{2,}/g, ' ');
}

/**
 * Cleans captured page markup before it leaves the machine: drops script, style and noscript
 * elements and comments, masks mobile phone numbers, collapses whitespace and caps the length in
 * UTF-16 code units. Runs in time linear in the input, also on hostile markup.
 */
export function sanitizeDomSnapshot(rawDomSnapshot, maxLength = DEFAULT_SNAPSHOT_LIMIT) {
  if (typeof rawDomSnapshot !== 'string') throw new TypeError('DOM 快照必须是字符串');
  let text = removeElements(rawDomSnapshot, 'script');
  text = removeElements(text, 'style');
  text = removeElements(text, 'noscript');
  text = removeComments(text);
  text = maskPhoneNumbers(text);
  text = collapseWhitespaceRuns(text).trim();
  return text.length > maxLength ? text.slice(0, maxLength) : text;
}

// ---------------------------------------------------------------------------------------------

if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  window.addEventListener('DOMContentLoaded', initControlPanel);
}
