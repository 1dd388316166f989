// Reading values the page did not make: replies of the bridge, parsed JSON and rejections carry
// whatever their sender put in them.

/** Whether `value` is an object with named members: not null, not an array. */
export function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The text of a rejection: an Error's message, anything else turned into text. */
export function failureText(failure) {
  return failure instanceof Error ? failure.message : String(failure);
}
