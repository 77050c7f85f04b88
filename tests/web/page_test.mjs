// The page on every screen and under a visitor's quick hands, in headless
// Chromium: the status line and the picture button in the first screen at a
// laptop's, a short desktop's and a phone's viewports, both ways up, and the
// word about a chosen picture where the visitor is looking; full screen at
// the largest whole scale, centred on black, measured on emulated screens
// and in a screenshot, pixel by pixel; progress that reaches 100 % only once
// every file the page downloads has come; one picture read at a time, so
// that twenty quick choices of a large damaged file stay within 1 GB, the
// latest choice ending the reading before it; a file larger than any
// picture within the limits refused from its size, in plain words; and a
// file's bytes held once while they are read. Screenshots of
// each viewport go to SCREENSHOT_DIR (page-WxH.png), and one of full screen
// on 1920 x 1080 (page-fullscreen-1920x1080.png).
// usage: node page_test.mjs WEB_BUILD_DIR QEV_HEIGHTMAP PICTURE SCREENSHOT_DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  checker, closeAll, launchBrowser, memoryGrowth, serveFolder, statusOf, TYPES, waitForStatus,
} from './browser.mjs';

const [webDir, tool, picture, shots] = process.argv.slice(2);
const { check, finish } = checker();
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qev-page-'));
const PHONE_AGENT = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile';
const desktop = (width, height) => ({ viewport: { width, height }, userAgent: '' });
const phone = (width, height) => ({ viewport: { width, height, deviceScaleFactor: 2, isMobile: true,
                                                hasTouch: true }, userAgent: PHONE_AGENT });

// The visitor's files: a small picture (a frame of the demo), a damaged
// 192 MB BMP (8000 x 8000 at 24 bits, its pixel data cut short), and that
// small picture followed by padding, within the limit and far past it
// (sparse files: the disk holds next to nothing of them).
const small = path.join(work, 'small.png');
execFileSync(tool, ['preview', '--frame', '40', picture, small]);
const damaged = path.join(work, 'damaged.bmp');
{
  const head = Buffer.alloc(54);
  head.write('BM', 0, 'latin1');
  head.writeUInt32LE(54 + 24000 * 8000, 2);
  head.writeUInt32LE(54, 10);
  head.writeUInt32LE(40, 14);
  head.writeInt32LE(8000, 18);
  head.writeInt32LE(8000, 22);
  head.writeUInt16LE(1, 26);
  head.writeUInt16LE(24, 28);
  fs.writeFileSync(damaged, head);
  fs.truncateSync(damaged, 192e6);
}
const padded = (name, size) => {
  const file = path.join(work, name);
  fs.copyFileSync(small, file);
  fs.truncateSync(file, size);
  return file;
};
const padded400 = padded('padded.png', 400e6);
const padded2600 = padded('huge.png', 2.6e9);

// The page from the web build; each file as it is, unless serving names
// it: 'slow' sends it a little at a time (the page's progress then has
// something to show), 'missing' leaves it out, and a type sends it as that.
const ended = {};
let serving = {};
const { origin, server } = await serveFolder(webDir, (name, data, response) => {
  const how = serving[name] || '';
  if (how === 'missing') { response.writeHead(404); response.end(); return; }
  response.writeHead(200, { 'Content-Type': how.includes('/') ? how : TYPES[path.extname(name)],
                            'Content-Length': data.length });
  // When the last bytes are handed to the socket: the page cannot have them
  // sooner.
  const last = (bytes) => { ended[name] = Date.now(); response.end(bytes); };
  if (how !== 'slow') { last(data); return; }
  let at = 0;
  const more = () => {
    at += 8192;
    if (at >= data.length) last(data.subarray(at - 8192));
    else response.write(data.subarray(at - 8192, at), () => setTimeout(more, 25));
  };
  more();
});
const url = `${origin}/qev_demo.html`;

// Every text the status line shows, with when (Date.now), and a way to hold
// the demo's frames still (for a screenshot) once qevHold is set: qevHeld
// says that the loop's next frame has been withheld since (asked for, or
// already asked for and due), so the canvas keeps the last one it drew.
function watchPage() {
  window.qevStatuses = [];
  new MutationObserver(() => {
    const line = document.getElementById('status');
    const text = line && line.textContent;
    if (text && text !== window.qevStatuses.at(-1)?.text) window.qevStatuses.push({ at: Date.now(), text });
  }).observe(document, { subtree: true, childList: true, characterData: true });
  const real = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    if (window.qevHold) { window.qevHeld = true; return 0; }
    return real((time) => { if (window.qevHold) window.qevHeld = true; else callback(time); });
  };
}
async function open(emulation, until = 'Showing') {
  const tab = await browser.newPage();
  await tab.emulate(emulation);
  await tab.evaluateOnNewDocument(watchPage);
  await tab.goto(url);
  await tab.waitForFunction((until) => document.getElementById('status').textContent.startsWith(until) ||
                            document.getElementById('status').className === 'trouble', { timeout: 60000 }, until);
  return tab;
}
// Whether the element is whole inside the viewport, as it stands.
const inView = (tab, selector) => tab.evaluate((selector) => {
  const box = document.querySelector(selector).getBoundingClientRect();
  return box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth;
}, selector);

const browser = await launchBrowser(path.join(work, 'profile'));
try {
  // Each viewport: the canvas, the status line and the picture button in
  // the first screen, the canvas 4:3 and as large as the rest leaves room
  // for; nothing scrolls sideways. Then, scrolled to the page's end, a
  // chosen file's word shows where the visitor is.
  const VIEWPORTS = [
    ['a 1366 x 768 laptop', desktop(1366, 657)],
    ['a short desktop window', desktop(1280, 600)],
    ['a phone', phone(375, 667)],
    ['a phone in landscape', phone(667, 375)],
  ];
  const notes = path.join(work, 'notes.png');
  fs.writeFileSync(notes, 'not a picture\n');
  for (const [what, emulation] of VIEWPORTS) {
    const tab = await open(emulation);
    const { width, height } = emulation.viewport;
    const box = await tab.evaluate(() => {
      const b = document.getElementById('canvas').getBoundingClientRect();
      return { width: b.width, height: b.height, scroll: document.documentElement.scrollWidth,
               below: innerHeight - document.getElementById('controls').getBoundingClientRect().bottom };
    });
    // As large as the width allows, or the height, with the buttons at the foot.
    const filled = box.width >= Math.min(800, width - 16) - 1 || box.below < 16;
    const seen = (await inView(tab, '#canvas')) && (await inView(tab, '#status')) &&
                 (await inView(tab, 'label[for=picture]'));
    check(seen && box.scroll <= width && Math.abs(3 * box.width - 4 * box.height) < 4 && filled,
          `on ${what} (${width} x ${height}) the canvas (${box.width.toFixed(0)} x ${box.height.toFixed(0)}), ` +
          'the status line and the picture button show without scrolling');
    await tab.screenshot({ path: path.join(shots, `page-${width}x${height}.png`) });
    await tab.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await (await tab.$('#picture')).uploadFile(notes);
    await waitForStatus(tab, 'Cannot show notes.png');
    check(await inView(tab, '#status'), `on ${what}, scrolled down, the word on a chosen file shows: ` +
          `"${await statusOf(tab)}"`);
    await tab.close();
  }

  // Full screen on emulated screens: the frame at the largest whole scale k
  // that fits, centred, every frame pixel k x k screen pixels and the rest
  // black; on a phone, where the frame's own size does not fit, as large as
  // fits. Measured from the canvas's place and from a screenshot.
  const SCREENS = [
    ['a 1920 x 1080 screen', desktop(1920, 1080), 1, { x: 560, y: 240, width: 800, height: 600 }],
    ['a 2560 x 1440 screen', desktop(2560, 1440), 2, { x: 480, y: 120, width: 1600, height: 1200 }],
    ['a 3840 x 2160 screen', desktop(3840, 2160), 3, { x: 720, y: 180, width: 2400, height: 1800 }],
    ['a phone held upright', phone(390, 844), 0, { x: 0, y: 275.5, width: 390, height: 292.5 }],
  ];
  for (const [what, emulation, k, want] of SCREENS) {
    const { width, height } = emulation.viewport;
    const tab = await open(emulation);
    const cdp = await tab.createCDPSession();
    await cdp.send('Emulation.setDeviceMetricsOverride', {
      width, height, deviceScaleFactor: emulation.viewport.deviceScaleFactor || 1,
      mobile: !!emulation.viewport.isMobile, screenWidth: width, screenHeight: height });
    if (emulation.viewport.hasTouch) await tab.tap('#canvas');
    else await tab.keyboard.press('f');
    // Until the canvas has its full screen place, or 5 s: then it is measured.
    await tab.waitForFunction((want) => {
      const b = document.getElementById('canvas').getBoundingClientRect();
      return document.fullscreenElement?.id === 'stage' &&
             ['x', 'y', 'width', 'height'].every((key) => Math.abs(b[key] - want[key]) < 0.01);
    }, { timeout: 5000 }, want).catch(() => {});
    const box = await tab.evaluate(() => {
      const b = document.getElementById('canvas').getBoundingClientRect();
      return { x: b.x, y: b.y, width: b.width, height: b.height, full: document.fullscreenElement?.id };
    });
    const placed = box.full === 'stage' && ['x', 'y', 'width', 'height'].every((key) => Math.abs(box[key] - want[key]) < 0.01);
    check(placed, `full screen on ${what}: the canvas is ${box.width} x ${box.height} at (${box.x}, ${box.y}), ` +
          `${k ? k + ' times the frame' : 'the most that fits'}, centred`);
    if (k) {
      await tab.evaluate(() => { window.qevHold = true; });
      // Polled on a timer: the page's own animation frames are held.
      await tab.waitForFunction(() => window.qevHeld, { timeout: 5000, polling: 50 });
      const shot = await tab.screenshot({ encoding: 'base64' });
      if (k === 1) fs.writeFileSync(path.join(shots, `page-fullscreen-${width}x${height}.png`), shot, 'base64');
      const found = await tab.evaluate(async (shot, k, want) => {
        const image = new Image();
        image.src = 'data:image/png;base64,' + shot;
        await image.decode();
        const c = document.createElement('canvas');
        c.width = image.width;
        c.height = image.height;
        const context = c.getContext('2d');
        context.drawImage(image, 0, 0);
        const seen = context.getImageData(0, 0, c.width, c.height).data;
        const frame = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 800, 600).data;
        let wrong = 0, lit = 0, first = '';
        for (let y = 0; y < c.height; y++) {
          for (let x = 0; x < c.width; x++) {
            const i = 4 * (y * c.width + x);
            const inside = x >= want.x && x < want.x + want.width && y >= want.y && y < want.y + want.height;
            const j = inside ? 4 * (Math.floor((y - want.y) / k) * 800 + Math.floor((x - want.x) / k)) : -1;
            const ok = [0, 1, 2].every((n) => seen[i + n] === (inside ? frame[j + n] : 0));
            if (inside && seen[i] + seen[i + 1] + seen[i + 2] > 0) lit++;
            if (!ok && !wrong++) first = `(${x}, ${y})`;
          }
        }
        // The runs of equal pixels along the frame's middle row, by length.
        const runs = {};
        const row = want.y + Math.floor(want.height / 2);
        for (let x = want.x, run = 1; x < want.x + want.width; x++, run++) {
          const i = 4 * (row * c.width + x);
          if (x + 1 === want.x + want.width || seen[i] !== seen[i + 4] || seen[i + 1] !== seen[i + 5] ||
              seen[i + 2] !== seen[i + 6]) {
            runs[run] = (runs[run] || 0) + 1;
            run = 0;
          }
        }
        return { wrong, first, lit, size: `${c.width} x ${c.height}`, runs: JSON.stringify(runs) };
      }, shot, k, want);
      check(found.wrong === 0 && found.lit > 1000,
            `full screen on ${what}, the screenshot (${found.size}) is the frame, each pixel ${k} x ${k}, ` +
            `on black (runs along its middle row, by length: ${found.runs})` +
            (found.wrong ? `: ${found.wrong} pixels differ, first ${found.first}` : ''));
    }
    await tab.close();
  }

  // Progress: with the program coming slowly, the percentage says 100 only
  // once every file the page downloads has come, and it never goes back.
  {
    serving = { 'qev_demo.wasm': 'slow' };
    const tab = await open(desktop(1024, 800));
    serving = {};
    const statuses = await tab.evaluate(() => window.qevStatuses);
    const last = Math.max(...['qev_demo.js', 'qev_demo.wasm', 'qev_demo.data'].map((name) => ended[name] || Infinity));
    const shown = statuses.map(({ at, text }) => ({ at, percent: Number(/(\d+) %/.exec(text)?.[1] ?? NaN) }))
      .filter(({ percent }) => !Number.isNaN(percent));
    const early = shown.filter(({ at, percent }) => percent === 100 && at < last);
    const rising = shown.every(({ percent }, i) => i === 0 || percent >= shown[i - 1].percent);
    check(shown.length > 3 && shown.some(({ percent }) => percent > 0 && percent < 100) && !early.length && rising,
          `the page's progress counts every file: ${shown.map(({ percent }) => percent).join(', ')} %` +
          (early.length ? ` (100 % ${last - early[0].at} ms before the last byte)` : ''));
    await tab.close();
  }

  // Served amiss: the program sent as another type still starts (compiled
  // once it has all come); a file of the page left out is named.
  const AMISS = [
    ['the program sent as application/octet-stream', { 'qev_demo.wasm': 'application/octet-stream' },
     /^Showing the demo's own picture/],
    ['without its program', { 'qev_demo.wasm': 'missing' }, /could not be loaded \(qev_demo\.wasm: 404/],
    ['without its script', { 'qev_demo.js': 'missing' }, /could not be loaded \(qev_demo\.js: 404/],
  ];
  for (const [what, how, said] of AMISS) {
    serving = how;
    const tab = await open(desktop(1024, 800));
    serving = {};
    const status = await statusOf(tab);
    check(said.test(status), `${what}, the page says: "${status}"`);
    await tab.close();
  }

  // Quick choices: one picture read at a time. Twenty choices of the
  // damaged BMP stay within 1 GB of the browser's memory before them and
  // end in its refusal, the demo going on; a choice made while another is
  // read ends that reading at once, and is the one shown.
  {
    const tab = await open(desktop(1024, 800));
    const input = await tab.$('#picture');
    const { before, grew } = await memoryGrowth(browser, async () => {
      for (let i = 0; i < 20; i++) await input.uploadFile(damaged);
      await tab.waitForFunction(() => /^Cannot show damaged\.bmp/.test(document.getElementById('status').textContent),
                                { timeout: 120000 });
    });
    const said = await statusOf(tab);
    check(grew < 2 ** 30 && said.endsWith('The demo goes on as it was.'),
          `twenty quick choices of a damaged 192 MB BMP: the browser grows by ${(grew / 2 ** 20).toFixed(0)} MB ` +
          `at most (from ${(before / 2 ** 20).toFixed(0)} MB), and the page says "${said}"`);
    await input.uploadFile(damaged);
    await input.uploadFile(small);
    const meanwhile = await statusOf(tab);
    await waitForStatus(tab, 'Showing your picture small.png');
    check(/^Reading small\.png.*damaged\.bmp is dropped/.test(meanwhile),
          `a choice made while another is read takes its place at once ("${meanwhile}") and then is shown`);
    await tab.close();
  }

  // File sizes: a file larger than any picture within the limits is
  // refused from its size at once, in plain words, nothing of it read; a
  // large one within them is read into the browser's memory once.
  {
    const tab = await open(desktop(1024, 800));
    const input = await tab.$('#picture');
    const started = Date.now();
    const huge = await memoryGrowth(browser, async () => {
      await input.uploadFile(padded2600);
      await waitForStatus(tab, 'Cannot show huge.png', 30000);
    });
    const said = await statusOf(tab);
    check(/^Cannot show huge\.png: it is 2\.6 GB, and no picture the demo takes is larger than \d+ MB\. The demo goes on as it was\.$/.test(said) &&
          huge.grew < 100 * 2 ** 20 && Date.now() - started < 5000,
          `a 2.6 GB file is refused from its size in ${Date.now() - started} ms, the browser growing by ` +
          `${(huge.grew / 2 ** 20).toFixed(0)} MB: "${said}"`);
    const held = await memoryGrowth(browser, async () => {
      await input.uploadFile(padded400);
      await waitForStatus(tab, 'Showing your picture padded.png', 120000);
    });
    check(held.grew < 1.5 * 400e6, `a 400 MB file (a small PNG, padded) is shown, the browser growing by ` +
          `${(held.grew / 2 ** 20).toFixed(0)} MB: its bytes are held once`);
    await tab.close();
  }
} finally {
  await closeAll(browser, server, work);
}
finish();
