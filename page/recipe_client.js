// The client of the cloud's recipe API: the latest bundle per platform, and the self-heal request.

import { RecipeCache } from './bridge_cache.js';
import { discardBody, readBoundedJson } from './bounded_reply.js';
import { isUsableBundle, refusalOf } from './recipe_bundle.js';
import { sanitizeDomSnapshot } from './sanitizer.js';

const LATEST_RECIPE_PATH = '/api/local-assistant/recipes/latest';
const HEAL_RECIPE_PATH = '/api/local-assistant/recipes/heal';
const BEARER_PREFIX = 'Bearer ';
const DEFAULT_REQUEST_TIMEOUT_MS = 60 * 1000;
// Timers take a signed 32-bit delay and fire at once for anything larger.
const LONGEST_TIMER_DELAY_MS = 2 ** 31 - 1;

// A loop instead of /\/+$/: that pattern retries every inner run of slashes and turns quadratic.
function withoutTrailingSlashes(text) {
  let end = text.length;
  while (end > 0 && text[end - 1] === '/') end -= 1;
  return text.slice(0, end);
}

function isSuccessStatus(status) {
  return status >= 200 && status <= 299;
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
