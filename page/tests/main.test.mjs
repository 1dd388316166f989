import { test } from 'node:test';
import assert from 'node:assert/strict';
import { initControlPanel } from '../panel.js';
import { fakePanelDocument, replaceGlobal } from './fakes.mjs';

test('the module registers the panel for DOMContentLoaded only when window and document exist', async (t) => {
  const cases = [
    { name: 'window and document', document: true, registered: true },
    { name: 'window only', document: false, registered: false },
  ];
  for (const row of cases) {
    await t.test(row.name, async () => {
      const listeners = [];
      const restoreWindow = replaceGlobal('window', { addEventListener: (type, listener) => listeners.push({ type, listener }) });
      const restoreDocument = row.document ? replaceGlobal('document', fakePanelDocument()) : () => {};
      try {
        await import(`../main.js?registration=${encodeURIComponent(row.name)}`);
        assert.deepEqual(listeners, row.registered ? [{ type: 'DOMContentLoaded', listener: initControlPanel }] : []);
      } finally {
        restoreDocument();
        restoreWindow();
      }
    });
  }
});
