// The page never freezes while a picture is read, in headless Chromium: a
// 64 MP progressive JPEG (made by ImageMagick here) is read and converted in
// the picture reader's worker while the demo goes on drawing, the longest
// gap between two animation frames from the choice to the page's reload on
// the picture at most 100 ms; and a new choice during that conversion ends
// its worker at once, the latest choice read in a fresh one and then shown,
// as it is when two choices come before the reader has loaded.
// Served without the reader's script or its program, a choice is refused in
// words that name the missing file.
// A screenshot of the page while the picture is read goes to SCREENSHOT.
// usage: node freeze_test.mjs WEB_BUILD_DIR SCREENSHOT.png
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { checker, closeAll, launchBrowser, serveFolder, statusOf, TYPES, waitForStatus } from './browser.mjs';

const [webDir, screenshot] = process.argv.slice(2);
const { check, finish } = checker();
const MOST_GAP_MS = 100;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qev-freeze-'));
const big = path.join(work, 'big.jpg'), other = path.join(work, 'other.jpg');
execFileSync('convert', ['-size', '8000x8000', '-seed', '4', 'plasma:', '-interlace', 'JPEG', '-quality', '95', big]);
fs.copyFileSync(big, other);

// In every document: the gaps between animation frames and the demo's own
// frames (its putImageData on the canvas), counted once qevWatch() is
// called, kept in the tab's storage when the page goes away; and each
// worker the page ends.
function watchFrames() {
  const seen = { gap: 0, drawn: 0, last: 0, watching: false, ended: 0, posted: 0 };
  window.qevWatch = () => { seen.watching = true; seen.last = performance.now(); };
  window.qevSeen = seen;
  const tick = (now) => {
    if (seen.watching) {
      seen.gap = Math.max(seen.gap, now - seen.last);
      seen.last = now;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (seen.watching && this.canvas.id === 'canvas') seen.drawn++;
    return put.apply(this, args);
  };
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (...args) {
    seen.posted++;
    return post.apply(this, args);
  };
  const terminate = Worker.prototype.terminate;
  Worker.prototype.terminate = function () {
    seen.ended++;
    return terminate.call(this);
  };
  window.addEventListener('pagehide', () => {
    if (!seen.watching) return;
    seen.gap = Math.max(seen.gap, performance.now() - seen.last);
    sessionStorage.setItem('qev-test-frames', JSON.stringify(seen));
  });
}

let missing = '';
const { origin, server } = await serveFolder(webDir, (name, data, response) => {
  if (name === missing) { response.writeHead(404); response.end(); return; }
  response.writeHead(200, { 'Content-Type': TYPES[path.extname(name)], 'Content-Length': data.length });
  response.end(data);
});
const browser = await launchBrowser(path.join(work, 'profile'));
const waitLong = (tab, start) => waitForStatus(tab, start, 180000);
async function open() {
  const tab = await browser.newPage();
  await tab.setViewport({ width: 848, height: 900 });
  await tab.evaluateOnNewDocument(watchFrames);
  await tab.goto(`${origin}/qev_demo.html`);
  await waitLong(tab, 'Showing the demo');
  return tab;
}
try {
  // The large JPEG, read while the demo draws.
  {
    const tab = await open();
    await tab.evaluate(() => window.qevWatch());
    await (await tab.$('#picture')).uploadFile(big);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const meanwhile = await statusOf(tab);
    // (A page that froze has by now reloaded on the picture.)
    await tab.screenshot({ path: screenshot }).catch(() => {});
    await waitLong(tab, 'Showing your picture big.jpg');
    const seen = JSON.parse(await tab.evaluate(() => sessionStorage.getItem('qev-test-frames')));
    check(meanwhile === 'Reading big.jpg\u2026' && seen.gap <= MOST_GAP_MS && seen.drawn > 30,
          `while a 64 MP progressive JPEG is read ("${meanwhile}"), the demo draws ${seen.drawn} frames, ` +
          `the longest gap between two ${seen.gap.toFixed(0)} ms (at most ${MOST_GAP_MS}), and then shows it`);
    await tab.close();
  }

  // A new choice during the conversion: the worker reading the first is
  // ended at once, and the second is read in another, then shown.
  {
    const tab = await open();
    const made = [], destroyed = [];
    tab.on('workercreated', (worker) => made.push(worker));
    tab.on('workerdestroyed', (worker) => destroyed.push(worker));
    const input = await tab.$('#picture');
    await input.uploadFile(big);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await input.uploadFile(other);
    const meanwhile = await statusOf(tab);
    const ended = await tab.evaluate(() => window.qevSeen.ended);
    const gone = await new Promise((resolve) => {
      const wait = (tries) => (destroyed.includes(made[0]) || !tries ? resolve(destroyed.includes(made[0]))
                                                                      : setTimeout(() => wait(tries - 1), 50));
      wait(100);
    });
    check(ended === 1 && gone && /^Reading other\.jpg.*big\.jpg is dropped/.test(meanwhile),
          `a new choice during a conversion ends its worker at once (${ended} ended, ` +
          `${gone ? 'gone' : 'NOT gone'}): "${meanwhile}"`);
    await waitLong(tab, 'Showing your picture other.jpg');
    check(made.length === 2, `and the new choice is read in a fresh worker (${made.length} made) and shown`);
    await tab.close();
  }

  // Two choices before the reader has come (the first of the tab): the
  // first is dropped unread, the second alone handed to a worker, and shown.
  {
    const tab = await open();
    const input = await tab.$('#picture');
    await input.uploadFile(big);
    await input.uploadFile(other);
    const posted = await tab.evaluate(() => new Promise((resolve) => {
      const wait = () => (window.qevSeen.posted ? setTimeout(() => resolve(window.qevSeen.posted), 500)
                                                : setTimeout(wait, 20));
      wait();
    }));
    await waitLong(tab, 'Showing your picture other.jpg');
    check(posted === 1, `two choices while the reader loads: ${posted} handed to a worker, the latest shown`);
    await tab.close();
  }

  // The reader's files missing.
  const small = path.join(work, 'small.jpg');
  execFileSync('convert', ['-size', '64x48', 'gradient:', small]);
  for (const [name, said] of [['qev_reader.wasm', 'could not be loaded (qev_reader.wasm: 404'],
                              ['qev_reader.js', 'could not be started (qev_reader.js)']]) {
    missing = name;
    const tab = await open();
    await (await tab.$('#picture')).uploadFile(small);
    await waitLong(tab, 'Cannot show small.jpg');
    const status = await statusOf(tab);
    check(status.includes('the picture reader ' + said) && status.endsWith('The demo goes on as it was.'),
          `without ${name}, a choice is refused: "${status}"`);
    await tab.close();
  }
  missing = '';
} finally {
  await closeAll(browser, server, work);
}
finish();
