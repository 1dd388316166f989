// Controls of the panel that a document may lack: each helper skips a missing element, so the
// panel works with whatever part of its markup is there.

/** Writes `text` as plain text, never as markup. */
export function setText(element, text) {
  if (element) element.textContent = text;
}

export function onClick(element, handler) {
  if (element) element.addEventListener('click', handler);
}

export function onChange(element, handler) {
  if (element) element.addEventListener('change', handler);
}
