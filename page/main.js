// The control page's entry: it registers the panel to be wired once the document has loaded.
//
// Every module of the page names the others by relative path ('./panel.js') and needs no build
// step, so Node runs them unchanged in the tests, where there is no window and no bridge. The
// build stores each module under a name that carries a digest of its content and points these
// imports at those names.

import { initControlPanel } from './panel.js';

if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  window.addEventListener('DOMContentLoaded', initControlPanel);
}
