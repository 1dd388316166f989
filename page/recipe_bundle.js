// What the page accepts as a recipe bundle, from the native store and from the cloud.

import { isPlainObject } from './plain_values.js';

const ACCEPTED_ALGORITHM = 'hmac-sha256';

const LONGEST_VERSION = 64;
const NOT_IN_A_VERSION = /[\s\p{Cc}]/u;

// The version goes back to the cloud in every request's query and into log lines, so only a value
// that turns into text without running anything of the bundle's own is accepted; null stands for
// no version, like absence. Version text is one short word: a longer one could make every later
// request too long to send, and whitespace or control characters would not read as one word.
function isValidVersion(version) {
  if (version === undefined || version === null) return true;
  if (typeof version === 'string') return isVersionText(version);
  return Number.isFinite(version);
}

// Up to LONGEST_VERSION characters, counted as code points; a text of more than twice as many
// code units cannot qualify and is refused before it is searched.
function isVersionText(text) {
  if (text.length > 2 * LONGEST_VERSION || NOT_IN_A_VERSION.test(text)) return false;
  let characters = 0;
  for (const _character of text) characters += 1;
  return characters <= LONGEST_VERSION;
}

// Every bundle this page keeps or reports must have a recipe object with a usable version: the
// version is read from it everywhere, and a bundle without one can neither be compared nor shown.
// A stored or cached bundle that fails this counts as nothing stored, so it cannot block a platform.
export function isUsableBundle(bundle) {
  return isPlainObject(bundle) && isPlainObject(bundle.recipe) && isValidVersion(bundle.recipe.version);
}

function isSignedBundle(bundle) {
  return Boolean(bundle.signature) && bundle.algorithm === ACCEPTED_ALGORITHM;
}

/**
 * The one test for a bundle that arrives from the cloud, on every road that caches it: null when
 * the bundle may be kept, otherwise the reason for refusing it.
 */
export function refusalOf(bundle, platform) {
  if (!isSignedBundle(bundle)) return `收到未签名或算法不合法的配方包: ${platform}`;
  if (!isPlainObject(bundle) || !isPlainObject(bundle.recipe)) return `收到缺少 recipe 对象的配方包: ${platform}`;
  if (!isValidVersion(bundle.recipe.version)) return `收到版本号不合法的配方包: ${platform}`;
  return null;
}
