// The desktop's services as the page uses them: the remembered connection, start at login and
// the notices of a platform whose sync starts failing or recovers.

import { getBridgeInvoke } from './bridge_cache.js';
import { SUPPORTED_PLATFORMS } from './daemon.js';
import { failureText, isPlainObject } from './plain_values.js';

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

// Keeps the API base in the settings and the token in the desktop's secret store; says in the
// log when the token could not be kept, and why.
export async function rememberConnection(config, log) {
  const { value, error } = await callDesktop('remember_connection', { apiBaseUrl: config.apiBaseUrl, token: config.authHeaderValue });
  if (error !== null) log(`无法记住连接: ${error}`);
  else if (isPlainObject(value) && value.tokenProblem) log(`令牌无法保存到系统密钥环，只记住了 API 地址: ${value.tokenProblem}`);
}

export async function forgetConnection(log) {
  const { error } = await callDesktop('forget_connection');
  log(error === null ? '已不再记住连接' : `无法忘记连接: ${error}`);
}

// Shows the real state of start at login after asking for a change, whatever the answer.
export async function changeStartAtLogin(box, log) {
  const { value, error } = await callDesktop('set_start_at_login', { enabled: box.checked });
  if (error !== null) {
    log(`无法更改登录时启动: ${error}`);
    const { value: actual } = await callDesktop('get_start_at_login');
    box.checked = actual === true;
  } else if (typeof value === 'boolean') {
    box.checked = value;
  }
}
