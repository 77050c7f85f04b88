// What the browser tests share: Debian's Chromium, headless, started by
// puppeteer-core; the resident memory of it and every process under it; and
// a server of the web build's files on 127.0.0.1.
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';

// puppeteer-core from the folder the web build installs it in, never from
// the source tree.
function loadPuppeteer() {
  const modules = process.env.QEV_WEB_MODULES;
  if (!modules) throw new Error('QEV_WEB_MODULES must name the folder puppeteer-core is installed in');
  const loaded = createRequire(path.join(modules, 'package.json'))('puppeteer-core');
  return loaded.default ?? loaded;
}
const puppeteer = loadPuppeteer();

export function findChromium() {
  if (process.env.QEV_CHROMIUM) return process.env.QEV_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium on PATH (or set QEV_CHROMIUM)');
}

// Headless, the browser has no pointer at all; it is given a desktop's
// mouse, and a phone's touch screen where a test emulates one.
export function launchBrowser(profile) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--blink-settings=primaryPointerType=4,primaryHoverType=2,availablePointerTypes=4,' +
                'availableHoverTypes=2'];
  // Chromium's sandbox does not start as root; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: findChromium(), headless: true, args, userDataDir: profile });
}

// The resident memory of the browser and every process under it, in bytes.
export function browserMemory(browser) {
  const parents = new Map();
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
      parents.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone meanwhile */ }
  }
  const ours = new Set([browser.process().pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parents)
      if (ours.has(parent) && !ours.has(pid)) { ours.add(pid); grew = true; }
  }
  let total = 0;
  for (const pid of ours) {
    try {
      total += 1024 * Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'latin1'))?.[1] || 0);
    } catch { /* gone meanwhile */ }
  }
  return total;
}

// The largest memory of the browser's processes while during() runs, above
// what they held before it, in bytes (sampled every 20 ms).
export async function memoryGrowth(browser, during) {
  const before = browserMemory(browser);
  let peak = before;
  const sampler = setInterval(() => { peak = Math.max(peak, browserMemory(browser)); }, 20);
  try {
    await during();
  } finally {
    clearInterval(sampler);
  }
  return { before, grew: Math.max(0, peak - before) };
}

export const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                       '.png': 'image/png', '.data': 'application/octet-stream' };

// Serves the files of folder by name on 127.0.0.1, each through
// respond(name, bytes, response) when given (to slow one down, or to leave
// it out); resolves to the server's origin and the server.
export async function serveFolder(folder, respond) {
  const server = http.createServer((request, response) => {
    const name = path.basename(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    fs.readFile(path.join(folder, name), (error, data) => {
      if (error) { response.writeHead(404); response.end(); return; }
      if (respond) { respond(name, data, response); return; }
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream',
                                'Content-Length': data.length });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, server };
}

// The page's status line, and a wait until it starts with start.
export const statusOf = (tab) => tab.evaluate(() => document.getElementById('status').textContent);
export const waitForStatus = (tab, start, timeout = 60000) =>
  tab.waitForFunction((start) => document.getElementById('status')?.textContent.startsWith(start),
                      { timeout }, start);

// Once a test is done: the browser closed, the server stopped, the test's
// folder removed.
export async function closeAll(browser, server, work) {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}

// Counts and reports checks as the tests print them.
export function checker() {
  const tally = { passes: 0, failures: 0 };
  tally.check = (ok, what) => {
    console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
    if (ok) tally.passes++;
    else tally.failures++;
  };
  tally.finish = () => {
    console.log(`${tally.passes} passed, ${tally.failures} failed`);
    process.exit(tally.failures ? 1 : 0);
  };
  return tally;
}
