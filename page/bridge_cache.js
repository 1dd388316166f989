// The page's way to native code, and the page-side recipe cache that keeps its bundles there.

import { isUsableBundle } from './recipe_bundle.js';

const BRIDGE_OBJECT_NAME = '__TAVRELLE_BRIDGE__';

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
