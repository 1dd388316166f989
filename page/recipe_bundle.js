// What the page accepts as a recipe bundle, from the native store and from the cloud.

import { isPlainObject } from './plain_values.js';

const ACCEPTED_ALGORITHM = 'hmac-sha256';

// The version goes into a query and a log line, so only a value that turns into text without
// running anything of the bundle's own is accepted; null stands for no version, like absence.
function isValidVersion(version) {
  return version === undefined || version === null || typeof version === 'string' || Number.isFinite(version);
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
