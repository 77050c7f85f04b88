// The web page in a real browser: Debian's Chromium, headless, driven over
// the DevTools protocol by puppeteer-core, the page served from 127.0.0.1.
// It checks that the canvas shows, pixel for pixel inside its border, the
// frame the native renderer draws for the same light step; that frames come
// at the display's pace, not faster; that the page going away ends main
// with 0, the program printing nothing of its own; that the page fits a
// phone's width; that a visitor's PNG shows as qev-demo shows it natively,
// and a file that is no picture is refused in the page; and that the page
// says what went wrong when its data cannot be loaded. It prints what a
// frame costs the program and saves a screenshot of the page.
// usage: node web_test.mjs WEB_BUILD_DIR QEV_HEIGHTMAP PICTURE SCREENSHOT.png
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [webDir, tool, picture, screenshot] = process.argv.slice(2);
const HELD_FRAME = 90;  // about a second and a half at 60 Hz
const WIDTH = 800, HEIGHT = 600;
// What the browser's console may show: Emscripten's SDL_Quit says it is
// ignored; nothing comes from the program itself.
const ALLOWED_CONSOLE = ['SDL_Quit called (and ignored)'];

let passes = 0, failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (ok) passes++;
  else failures++;
}

// The native renderer's frame for the held light step: of the default
// picture, and of a visitor's PNG as qev-demo shows it (converted in the
// relief band). The visitor's PNG is a frame of the demo itself.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qev-web-'));
const tool_ = (...args) => execFileSync(tool, args);
tool_('preview', '--frame', String(HELD_FRAME), picture, path.join(work, 'frame.png'));
const visitorPng = path.join(work, 'visitor.png');
tool_('preview', '--frame', '40', picture, visitorPng);
tool_('convert', '--band', visitorPng, path.join(work, 'visitor.pcx'));
tool_('preview', '--frame', String(HELD_FRAME), path.join(work, 'visitor.pcx'),
      path.join(work, 'visitor-frame.png'));
const notAPicture = path.join(work, 'notes.png');
fs.writeFileSync(notAPicture, 'not a picture\n');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.png': 'image/png', '.data': 'application/octet-stream' };
let withoutData = false;  // serves the page as if its data were missing
function serve(request, response) {
  const name = path.basename(decodeURIComponent(new URL(request.url, 'http://x').pathname));
  if (withoutData && name.endsWith('.data')) { response.writeHead(404); response.end(); return; }
  const file = name.endsWith('frame.png') ? path.join(work, name) : path.join(webDir, name);
  fs.readFile(file, (error, data) => {
    if (error) { response.writeHead(404); response.end(); return; }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    response.end(data);
  });
}
const server = http.createServer(serve);
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

function findChromium() {
  if (process.env.QEV_CHROMIUM) return process.env.QEV_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium on PATH (or set QEV_CHROMIUM)');
}
const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
              '--disable-background-networking', '--disable-component-update', '--disable-sync'];
// Chromium's sandbox does not start as root; users are not root.
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args,
                                         userDataDir: path.join(work, 'profile') });
// Each frame the program presents reaches the canvas as one putImageData
// (when SDL_UnlockSurface copies it there). Records when each came and how
// long the program worked for it since the browser last handed control
// back; once frame HELD_FRAME is on the canvas, holds the program's next
// wait for an animation frame until the test lets it go. For every document
// the page loads (it reloads itself on a visitor's picture).
function holdFrame(held) {
  const pace = { frames: [], work: [], resumedAt: 0, held: null };
  window.qevPace = pace;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const result = put.apply(this, args);
    const now = performance.now();
    pace.frames.push(now);
    pace.work.push(now - pace.resumedAt);
    return result;
  };
  const real = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    const resume = (t) => { pace.resumedAt = performance.now(); callback(t); };
    if (pace.frames.length === held && !pace.held) { pace.held = resume; return 0; }
    return real(resume);
  };
}

// Pixels inside the border where the canvas (or a screenshot of it) differs
// from the PNG served as `expected`.
async function differences(page, source, expected) {
  const box = await (await page.$('#canvas')).boundingBox();
  const shot = source === 'screenshot' ? await page.screenshot({ clip: box, encoding: 'base64' }) : '';
  return page.evaluate(async (w, h, source, shot, expected) => {
    const pixelsOf = async (url) => {
      const image = new Image();
      image.src = url;
      await image.decode();
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const context = c.getContext('2d');
      context.drawImage(image, 0, 0);
      return context.getImageData(0, 0, w, h).data;
    };
    const shown = source === 'canvas'
      ? document.getElementById('canvas').getContext('2d').getImageData(0, 0, w, h).data
      : await pixelsOf('data:image/png;base64,' + shot);
    const want = await pixelsOf(expected);
    let differ = 0, first = '';
    for (let y = 1; y < h - 1; y++) {
      for (let x = 1; x < w - 1; x++) {
        const i = 4 * (y * w + x);
        if (shown[i] !== want[i] || shown[i + 1] !== want[i + 1] || shown[i + 2] !== want[i + 2]) {
          if (!differ) first = `(${x}, ${y}) is ${shown.slice(i, i + 3)}, not ${want.slice(i, i + 3)}`;
          differ++;
        }
      }
    }
    return { differ, first };
  }, WIDTH, HEIGHT, source, shot, expected);
}

async function checkFrame(page, source, expected, what) {
  const wrong = await differences(page, source, expected);
  check(wrong.differ === 0, `the ${source} is ${what} inside its border` +
        (wrong.differ ? `: ${wrong.differ} pixels differ, first ${wrong.first}` : ''));
}

const statusOf = (page) => page.evaluate(() => document.getElementById('status').textContent);

try {
  const page = await browser.newPage();
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(message.text()));
  page.on('pageerror', (error) => consoleLines.push('page error: ' + error.message));
  await page.setViewport({ width: 848, height: 900 });
  await page.evaluateOnNewDocument(holdFrame, HELD_FRAME);
  await page.goto(`${origin}/qev_demo.html`);
  await page.waitForFunction(() => window.qevPace.held !== null, { timeout: 60000 });

  const pace = await page.evaluate(() => window.qevPace);
  const seconds = (pace.frames[HELD_FRAME - 1] - pace.frames[0]) / 1000;
  const rate = (HELD_FRAME - 1) / seconds;
  check(rate > 40 && rate < 80, `frames come at the display's pace: ${rate.toFixed(1)} a second`);
  // The first frames pay for start-up and compilation.
  const steady = pace.work.slice(10, HELD_FRAME);
  const workMs = steady.reduce((a, b) => a + b, 0) / steady.length;
  console.log(`a frame costs the program ${workMs.toFixed(2)} ms from the browser's hand-back ` +
              `to the canvas (average of frames 11 to ${HELD_FRAME})`);

  // What the page shows, as a screenshot of the canvas's place, as well as
  // what the canvas holds: a canvas can hold the right colours and still
  // show others (an alpha byte of 0 shows white).
  for (const source of ['canvas', 'screenshot'])
    await checkFrame(page, source, 'frame.png', `the native frame ${HELD_FRAME}`);
  check((await statusOf(page)).includes("the demo's own picture"),
        `the page says what it shows: "${await statusOf(page)}"`);
  if (screenshot) await page.screenshot({ path: screenshot });

  // A phone's width: the canvas fits it, 4:3, and nothing scrolls sideways.
  await page.setViewport({ width: 375, height: 812 });
  const narrow = await page.evaluate(() => {
    const box = document.getElementById('canvas').getBoundingClientRect();
    return { scroll: document.documentElement.scrollWidth, width: box.width, height: box.height };
  });
  check(narrow.scroll <= 375 && narrow.width <= 375 && Math.abs(narrow.width * 3 - narrow.height * 4) < 4,
        `at 375 pixels wide the canvas fits, 4:3 (${narrow.width.toFixed(0)} x ` +
        `${narrow.height.toFixed(0)}, page ${narrow.scroll} wide)`);
  await page.setViewport({ width: 848, height: 900 });

  // A file that is no picture: refused in the page, the demo goes on.
  await (await page.$('#picture')).uploadFile(notAPicture);
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('Cannot show'),
                             { timeout: 10000 });
  const refusal = await statusOf(page);
  check(refusal.includes('cannot decode') && refusal.includes('goes on'),
        `a file that is no picture is refused in the page: "${refusal}"`);

  // The page going away is the quit event; main then returns 0.
  await page.evaluate(() => {
    window.dispatchEvent(new Event('pagehide'));
    window.qevPace.held(performance.now());
  });
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('ended'),
                             { timeout: 10000 });
  const status = await statusOf(page);
  check(status.includes('status 0'), `the quit path ends main: "${status}"`);
  const stray = consoleLines.filter((line) => !ALLOWED_CONSOLE.includes(line));
  check(stray.length === 0, `nothing else on the console${stray.length ? ': ' + stray.join(' | ') : ''}`);

  // The visitor's own PNG: the page starts the demo again on it, and frame
  // HELD_FRAME equals the native one of qev-demo on the same file.
  await page.goto(`${origin}/qev_demo.html`);
  await page.waitForFunction(() => window.qevPace.held !== null, { timeout: 60000 });
  await page.evaluate(() => window.qevPace.held(performance.now()));
  await (await page.$('#picture')).uploadFile(visitorPng);
  await page.waitForFunction(() => window.qevPace && window.qevPace.held !== null &&
                             document.getElementById('status').textContent.includes('your picture'),
                             { timeout: 60000 });
  await checkFrame(page, 'canvas', 'visitor-frame.png',
                   `qev-demo's frame ${HELD_FRAME} of the visitor's PNG`);
  const back = await page.evaluate(() => !document.getElementById('default').hidden);
  check(back, 'the demo\'s own picture is one click away');
  await page.evaluate(() => window.qevPace.held(performance.now()));
  await page.click('#default');
  await page.waitForFunction(() => window.qevPace && window.qevPace.held !== null, { timeout: 60000 });
  await checkFrame(page, 'canvas', 'frame.png', `the native frame ${HELD_FRAME} again`);
  await page.evaluate(() => window.qevPace.held(performance.now()));

  // Opened as a file: the page says it must come through a web server.
  const asFile = await browser.newPage();
  await asFile.goto('file://' + path.resolve(webDir, 'qev_demo.html'));
  await asFile.waitForFunction(() => document.getElementById('status').className === 'trouble',
                               { timeout: 30000 });
  const fileTrouble = await statusOf(asFile);
  check(fileTrouble.includes('web server'), `opened as a file the page says so: "${fileTrouble}"`);
  await asFile.close();

  // Served without its data: the page says so, and what to do.
  withoutData = true;
  const broken = await browser.newPage();
  await broken.goto(`${origin}/qev_demo.html`);
  await broken.waitForFunction(() => document.getElementById('status').className === 'trouble',
                               { timeout: 30000 });
  const trouble = await statusOf(broken);
  check(trouble.includes('could not be loaded') && trouble.includes('qev_demo.data'),
        `without its data the page says so: "${trouble}"`);
  await broken.close();
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
