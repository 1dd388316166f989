// The daemon controller: keeps the four platforms' bundles in step with the cloud.

import { failureText } from './plain_values.js';
import { RecipeClient } from './recipe_client.js';

export const SUPPORTED_PLATFORMS = Object.freeze(['douyin', 'xiaohongshu', 'channels', 'bilibili']);

export const DEFAULT_DAEMON_CONFIG = Object.freeze({
  apiBaseUrl: 'http://localhost:3000',
  authHeaderValue: '',
  recipePollIntervalMs: 900 * 1000,
  idleThresholdSeconds: 900,
  commentLookbackDays: 7,
  maxCommentsPerSync: 100,
});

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
