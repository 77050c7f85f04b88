// How long the page takes to read a HEIC or AVIF: for each file, the time
// from the choice to the picture shown, and of it the HEIF reader's fetch
// and compilation (served from 127.0.0.1) and its reading and conversion in
// the worker (the status line's "Reading NAME…" to the page's reload). Not
// a test: the numbers in docs/HACKING.md come from it.
// usage: QEV_WEB_MODULES=build-web/web-test-modules node heif_time.mjs WEB_BUILD_DIR FILE...
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { closeAll, launchBrowser, serveFolder } from './browser.mjs';

const [webDir, ...files] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qev-heif-time-'));
const { origin, server } = await serveFolder(webDir);
const browser = await launchBrowser(path.join(work, 'profile'));
try {
  for (const file of files) {
    for (let run = 0; run < 3; run++) {
      const tab = await browser.newPage();
      const seen = [];
      await tab.exposeFunction('qevSaw', (text) => seen.push({ at: Date.now(), text }));
      await tab.evaluateOnNewDocument(() => {
        let last = '';
        new MutationObserver(() => {
          const text = document.getElementById('status')?.textContent;
          if (text && text !== last) window.qevSaw((last = text));
        }).observe(document, { subtree: true, childList: true, characterData: true });
      });
      await tab.goto(`${origin}/qev_demo.html`);
      await tab.waitForFunction(() => document.getElementById('status').textContent.startsWith('Showing'));
      const name = path.basename(file);
      const chosen = Date.now();
      await (await tab.$('#picture')).uploadFile(file);
      await tab.waitForFunction((name) => document.getElementById('status').textContent.startsWith('Showing your picture ' + name) ||
                                document.getElementById('status').textContent.startsWith('Cannot'),
                                { timeout: 300000 }, name);
      const reading = seen.findLast(({ text }) => text.startsWith('Reading'));
      const after = seen[seen.indexOf(reading) + 1];
      console.log(`${name}, run ${run + 1}: ${Date.now() - chosen} ms to the picture shown; ` +
                  `the HEIF reader loaded in ${reading.at - chosen} ms, the reading ${after.at - reading.at} ms` +
                  ` (${(await tab.evaluate(() => document.getElementById('status').textContent))})`);
      await tab.close();
    }
  }
} finally {
  await closeAll(browser, server, work);
}
