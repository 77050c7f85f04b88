// The page's HEIF reader, a module of its own, in headless Chromium: the
// page's first load fetches nothing of it and stays within 900 KB; a HEIC
// chosen loads it, the status line counting it ("Loading the HEIC
// decoder… N %") up to 100 and then showing the picture, and an AVIF says
// "the AVIF decoder"; a plain picture never loads it; the HEIF reader
// refuses a HEIF sequence in the tool's words; and with its files missing
// the page says which. It prints the weights of the first load and of each
// reader, as served and gzipped, and leaves screenshots of the page while
// the decoder loads and once its picture shows in SCREENSHOT_DIR
// (page-heic-loading.png, page-heic.png). That the page's HEIC and AVIF
// give qev-demo's frames is web_test.mjs's.
// usage: node heif_test.mjs WEB_BUILD_DIR QEV_HEIGHTMAP PICTURE SCREENSHOT_DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { checker, closeAll, launchBrowser, serveFolder, statusOf, TYPES, waitForStatus } from './browser.mjs';

const [webDir, tool, picture, shots] = process.argv.slice(2);
const { check, finish } = checker();
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qev-heif-'));
const FIRST_LOAD_MOST = 900e3;
const FIRST_LOAD = ['qev_demo.html', 'qev_demo.js', 'qev_demo.wasm', 'qev_demo.data'];
const READERS = ['qev_reader.js', 'qev_reader.wasm', 'qev_heifreader.js', 'qev_heifreader.wasm'];

// The visitor's files: a frame of the demo as a PNG and as a HEIC and an
// AVIF (Debian's heif-enc), and a HEIF sequence's file type (the image
// fuzzer's seed, after its 4 option bytes).
const inWork = (name) => path.join(work, name);
execFileSync(tool, ['preview', '--frame', '40', picture, inWork('frame.png')]);
execFileSync('heif-enc', ['-q', '70', '-o', inWork('photo.heic'), inWork('frame.png')], { stdio: 'ignore' });
execFileSync('heif-enc', ['-q', '60', '-A', '-o', inWork('photo.avif'), inWork('frame.png')], { stdio: 'ignore' });
fs.writeFileSync(inWork('moving.heics'),
                 fs.readFileSync(new URL('../fuzz/image-corpus/sequence.heics', import.meta.url)).subarray(4));

// The weights, as served and gzipped at its best.
const kB = (bytes) => `${(bytes / 1e3).toFixed(0)} KB`;
const weigh = (names) => names.reduce((sum, name) => {
  const data = fs.readFileSync(path.join(webDir, name));
  return { raw: sum.raw + data.length, gzipped: sum.gzipped + zlib.gzipSync(data, { level: 9 }).length };
}, { raw: 0, gzipped: 0 });
for (const [what, names] of [['the first load', FIRST_LOAD], ['the picture reader', READERS.slice(0, 2)],
                             ['the HEIF reader', READERS.slice(2)]]) {
  const { raw, gzipped } = weigh(names);
  console.log(`${what} (${names.join(', ')}): ${kB(raw)}, ${kB(gzipped)} gzipped`);
}

// Every file asked for, in order; 'slow' sends a file a little at a time,
// 'missing' leaves it out. Nothing is cached, so that each tab fetches anew.
let asked = [], serving = {};
const { origin, server } = await serveFolder(webDir, (name, data, response) => {
  asked.push(name);
  const how = serving[name] || '';
  if (how === 'missing') { response.writeHead(404); response.end(); return; }
  response.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream',
                            'Content-Length': data.length, 'Cache-Control': 'no-store' });
  if (how !== 'slow') { response.end(data); return; }
  let at = 0;
  const more = () => {
    at += 65536;
    if (at >= data.length) response.end(data.subarray(at - 65536));
    else response.write(data.subarray(at - 65536, at), () => setTimeout(more, 40));
  };
  more();
});

// Every text the status line shows, in order, across the page's reloads.
function watchPage() {
  let last = '';
  new MutationObserver(() => {
    const text = document.getElementById('status')?.textContent;
    if (text && text !== last) window.qevSaw((last = text));
  }).observe(document, { subtree: true, childList: true, characterData: true });
}
async function open() {
  const tab = await browser.newPage();
  tab.statuses = [];
  await tab.exposeFunction('qevSaw', (text) => tab.statuses.push(text));
  await tab.setViewport({ width: 1024, height: 800 });
  await tab.evaluateOnNewDocument(watchPage);
  await tab.goto(`${origin}/qev_demo.html`);
  await waitForStatus(tab, 'Showing');
  return tab;
}
async function choose(tab, name) {
  await (await tab.$('#picture')).uploadFile(inWork(name));
}

const browser = await launchBrowser(path.join(work, 'profile'));
try {
  // The first load: the demo alone, within its bound; no reader.
  {
    asked = [];
    const tab = await open();
    const readers = asked.filter((name) => READERS.includes(name));
    const { raw } = weigh(asked.filter((name) => FIRST_LOAD.includes(name)));
    check(readers.length === 0 && FIRST_LOAD.every((name) => asked.includes(name)) && raw <= FIRST_LOAD_MOST,
          `the first load fetches ${asked.join(', ')}: ${kB(raw)}, at most ${kB(FIRST_LOAD_MOST)}, and no reader`);
    // A plain picture: the picture reader, never the HEIF one.
    asked = [];
    await choose(tab, 'frame.png');
    await waitForStatus(tab, 'Showing your picture frame.png');
    check(asked.includes('qev_reader.wasm') && !asked.some((name) => name.startsWith('qev_heifreader')),
          `a PNG chosen fetches the picture reader alone (${asked.filter((n) => READERS.includes(n)).join(', ')})`);
    await tab.close();
  }

  // A HEIC chosen, its decoder coming slowly: the status line counts it up
  // to 100 %, never going back, and then the picture shows.
  {
    const tab = await open();
    asked = [];
    serving = { 'qev_heifreader.wasm': 'slow' };
    await choose(tab, 'photo.heic');
    await tab.waitForFunction(() => /^Loading the HEIC decoder\u2026 [1-9]\d? %$/.test(
      document.getElementById('status').textContent), { timeout: 30000 });
    await tab.screenshot({ path: path.join(shots, 'page-heic-loading.png') });
    await waitForStatus(tab, 'Showing your picture photo.heic', 120000);
    serving = {};
    await tab.screenshot({ path: path.join(shots, 'page-heic.png') });
    const seen = tab.statuses;
    const loading = seen.filter((text) => text.startsWith('Loading the HEIC decoder\u2026'));
    const percents = loading.map((text) => Number(/(\d+) %$/.exec(text)?.[1]));
    const rising = percents.every((p, i) => i === 0 || p >= percents[i - 1]);
    check(percents.length > 3 && percents.every((p) => p >= 0 && p <= 100) && rising &&
          asked.includes('qev_heifreader.js') && asked.includes('qev_heifreader.wasm') &&
          !asked.includes('qev_reader.wasm'),
          `a HEIC chosen fetches the HEIF reader alone (${asked.filter((n) => READERS.includes(n)).join(', ')}), ` +
          `saying "Loading the HEIC decoder… N %" for N = ${percents.join(', ')}, and then shows it`);
    await tab.close();
  }
  // An AVIF, on a fresh tab: its decoder named as AVIF's, counted to 100 %
  // before the reading.
  {
    const tab = await open();
    await choose(tab, 'photo.avif');
    await waitForStatus(tab, 'Showing your picture photo.avif', 120000);
    const statuses = tab.statuses;
    const said = statuses.filter((text) => /decoder/.test(text));
    check(said.length > 0 && said.every((text) => text.startsWith('Loading the AVIF decoder\u2026')) &&
          said.at(-1) === 'Loading the AVIF decoder\u2026 100 %' &&
          statuses.includes('Reading photo.avif\u2026'),
          `an AVIF chosen says "${said.at(-1)}", then "Reading photo.avif…", and shows`);
    await tab.close();
  }

  // Refusals: a HEIF sequence in the HEIF reader's words; the HEIF
  // reader's program or script missing, named.
  const REFUSED = [
    ['a HEIF sequence', 'moving.heics', {},
     /^Cannot show moving\.heics: it is a HEIF image sequence .*export a frame as JPEG\. The demo goes on as it was\.$/],
    ['without the HEIF reader\'s program', 'photo.heic', { 'qev_heifreader.wasm': 'missing' },
     /^Cannot show photo\.heic: the HEIC decoder could not be loaded \(qev_heifreader\.wasm: 404 Not Found\)/],
    ['without the HEIF reader\'s script', 'photo.avif', { 'qev_heifreader.js': 'missing' },
     /^Cannot show photo\.avif: the AVIF decoder could not be loaded \(qev_heifreader\.js: NetworkError\)/],
  ];
  for (const [what, name, how, said] of REFUSED) {
    const tab = await open();
    serving = how;
    await choose(tab, name);
    await waitForStatus(tab, 'Cannot show ' + name);
    serving = {};
    const status = await statusOf(tab);
    check(said.test(status), `${what}, the page says: "${status}"`);
    await tab.close();
  }
} finally {
  await closeAll(browser, server, work);
}
finish();
