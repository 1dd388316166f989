// The control page's entry: it registers the panel to be wired once the document has loaded.
//
// The page's modules import one another by paths relative to themselves and need no build step,
// so Node runs them unchanged in the tests, where there is no window and no bridge. The build
// stores each module under a name that carries a digest of its text, and points those paths at
// the stored names (tools/embed-page/).

import { initControlPanel } from './panel.js';

if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  window.addEventListener('DOMContentLoaded', initControlPanel);
}
