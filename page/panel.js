// The control panel: wires the document's controls, log and platform card to one daemon and to
// the desktop's services.

import { AssistantDaemon, DEFAULT_DAEMON_CONFIG } from './daemon.js';
import { callDesktop, changeStartAtLogin, forgetConnection, rememberConnection, syncReporter } from './desktop.js';
import { createLogKeeper, previousRunLines } from './kept_log.js';
import { onChange, onClick, setText } from './optional_elements.js';
import { isPlainObject } from './plain_values.js';
import { changesConnection, followNativeEvents, NATIVE_EVENT, SyncRecovery } from './recovery.js';
import { shownOutcome, shownText } from './shown_text.js';
import { PlatformBoard } from './status_board.js';

const PANEL_LOG_LIMIT = 80;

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

// The log is written as plain text: messages carry cloud-supplied text that must never become
// markup, and each is cut short and rid of control characters, as every text shown is.
// Each line is a text node of its own, newest first, every line but the oldest ending in a line
// feed, so the block reads exactly as the lines joined by line feeds. A message adds one line and
// drops the oldest rather than rewriting all 80: each rewrite leaves kilobytes of text behind,
// which the script engine collects only once the page falls idle, so a busy log would keep the
// page's memory climbing. Every line is also handed to `keep`, the desktop's log kept across runs;
// lines of an earlier run (`showEarlier`) are shown below the page's own and not kept again.
function createPanelLog(output, keep) {
  let count = 0;
  const log = (message) => {
    const line = `[${new Date().toISOString()}] ${shownText(message)}`;
    keep(line);
    if (!output) return;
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
  log.showEarlier = (lines) => {
    if (!output) return;
    for (const line of lines) {
      if (count >= PANEL_LOG_LIMIT) return;
      if (count === 0) output.textContent = line;
      else {
        output.lastChild.data += '\n';
        output.insertBefore(output.ownerDocument.createTextNode(line), null);
      }
      count += 1;
    }
  };
  return log;
}

// The shell loads the page again when its web process ended, naming why in the fragment
// (`#restarted=crashed`). Only the reasons below are read; anything else in the fragment is not.
// After "repeated" (the process ended too often of late) the page does not resume a remembered
// connection: a cloud whose answers end the page would have it end again, for good.
const PAGE_RESTART_NOTICES = Object.freeze({
  crashed: '页面已重新启动：页面进程意外退出',
  memory: '页面已重新启动：页面进程超出内存上限',
  repeated: '页面已重新启动：页面进程 10 分钟内多次意外退出，已停止自动同步；确认云端正常后请点击“启动守护进程”',
});

/**
 * The restart that `location`'s fragment names, { notice, resume }, or null when it names none;
 * the fragment is dropped.
 */
function takeRestart(location, history) {
  if (!location) return null;
  const match = /^#restarted=([a-z]+)$/.exec(location.hash ?? '');
  if (!match || !Object.hasOwn(PAGE_RESTART_NOTICES, match[1])) return null;
  // A reload by hand is no restart: the address loses its fragment once it has been read.
  history?.replaceState(null, '', `${location.pathname}${location.search}`);
  return { notice: PAGE_RESTART_NOTICES[match[1]], resume: match[1] !== 'repeated' };
}

function configFromInputs({ apiInput, tokenInput }) {
  const apiBaseUrl = apiInput ? apiInput.value.trim() : '';
  return {
    apiBaseUrl: apiBaseUrl || DEFAULT_DAEMON_CONFIG.apiBaseUrl,
    authHeaderValue: tokenInput ? tokenInput.value.trim() : '',
  };
}

/** Wires the panel's elements to one daemon; missing elements are skipped. */
export function initControlPanel() {
  const doc = globalThis.document;
  if (!doc) return;
  const elements = findPanelElements(doc);
  const log = createPanelLog(elements.logOutput, createLogKeeper());
  const restart = takeRestart(globalThis.location, globalThis.history);
  if (restart) log(restart.notice);
  void previousRunLines().then(log.showEarlier);
  if (elements.apiInput) elements.apiInput.value = DEFAULT_DAEMON_CONFIG.apiBaseUrl;
  const board = new PlatformBoard(doc);
  const report = syncReporter();
  const onSynced = (platform, outcome) => {
    const shown = shownOutcome(outcome);
    board.update(platform, shown, new Date());
    report(platform, shown);
  };
  const daemon = new AssistantDaemon(DEFAULT_DAEMON_CONFIG, log, onSynced);
  const recovery = new SyncRecovery(daemon, { log });
  followNativeEvents(globalThis.window, recovery);
  // Start while running takes the inputs as ever; a new API base or token is also tried at once.
  // A start by hand tells the shell so, which forgets the page's restarts before it.
  const start = (config, byHand) => {
    const reconnecting = daemon.isRunning() && changesConnection(daemon.config, config);
    daemon.updateConfig(config);
    daemon.start();
    if (reconnecting) recovery.syncNow(`已应用新的连接（API: ${config.apiBaseUrl}），立即同步签名配方`);
    setText(elements.badge, '运行中');
    void callDesktop('set_daemon_running', byHand ? { running: true, byHand: true } : { running: true });
  };
  onClick(elements.startButton, () => {
    const config = configFromInputs(elements);
    start(config, true);
    if (elements.rememberBox?.checked) void rememberConnection(config, log);
  });
  onClick(elements.stopButton, () => {
    daemon.stop();
    recovery.stop();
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
  listenForDesktopCommands(globalThis.window, elements);
  return restoreDesktopState(elements, log, restart?.resume === false ? null : (config) => start(config, false));
}

// The desktop (the tray menu) hands the page a command as a NATIVE_EVENT on the window, named in
// its detail; each runs exactly as a click on its button does. Anything else is left to others.
function listenForDesktopCommands(target, elements) {
  const buttons = { sync: elements.syncButton, start: elements.startButton, stop: elements.stopButton };
  target?.addEventListener?.(NATIVE_EVENT, (event) => {
    const command = event?.detail?.command;
    if (typeof command === 'string' && Object.hasOwn(buttons, command)) buttons[command]?.click();
  });
}

// At load: the real state of start at login, and a remembered connection filled in and, when
// `start` is given, started exactly as a click on start would, unless its token could not be had:
// then the token field waits for it, and the log says why in the native side's one sentence.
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
    log(String(saved.tokenProblem));
    elements.tokenInput?.focus();
    return;
  }
  if (start === null) return;
  const token = typeof saved.token === 'string' ? saved.token.trim() : '';
  start({ apiBaseUrl: saved.apiBaseUrl.trim() || DEFAULT_DAEMON_CONFIG.apiBaseUrl, authHeaderValue: token });
}
