#!/usr/bin/env node
// The web page's frame in headless Chromium, from a CPU profile of the page
// (the DevTools protocol's sampling profiler, every 50 µs): per frame the
// time inside SDL_LockSurface, SDL_UnlockSurface (its copy into the canvas
// and putImageData, also given alone), MakeCanvasOpaque (the fill behind the
// frame) and in WebAssembly itself (the pass, nearly all of it), in µs, and
// the frames a second, at the display's pace and with the CPU throttled 6
// times; and, unprofiled, the frame's whole work. On the default picture,
// or on the height map PICTURE.pcx, shown as a visitor's own picture.
// usage, from the project folder once tests/web has its modules (npm ci):
//   bench/web_frame.mjs build-web [seconds] [PICTURE.pcx]
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium, serveBuild } from './webpage.mjs';

const webDir = path.resolve(process.argv[2] || 'build-web');
const seconds = Number(process.argv[3] || 5);
const picture = process.argv[4] ? fs.readFileSync(process.argv[4]).toString('base64') : null;

const server = await serveBuild(webDir);
const browser = await launchChromium();

// Inclusive time a frame of each function whose name matches, from the
// profile's samples: a sample counts for a function if it is on its stack.
function perFrame(profile, frames, names) {
  const parent = new Map(), byId = new Map();
  for (const node of profile.nodes) {
    byId.set(node.id, node);
    for (const child of node.children || []) parent.set(child, node.id);
  }
  const totals = Object.fromEntries(Object.keys(names).map((k) => [k, 0]));
  totals.wasm = 0;
  profile.samples.forEach((id, i) => {
    const delta = profile.timeDeltas[i + 1] ?? 0;
    // The program's own work: samples taken in WebAssembly itself.
    if (/wasm/.test(byId.get(id).callFrame.url)) totals.wasm += delta;
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const fn = byId.get(at).callFrame.functionName;
      for (const [key, pattern] of Object.entries(names))
        if (!seen.has(key) && pattern.test(fn)) { totals[key] += delta; seen.add(key); }
    }
  });
  return Object.fromEntries(Object.entries(totals).map(([k, v]) => [k, Math.round(v / frames)]));
}

// The picture the page shows as the visitor's own, before the page loads.
function storePicture(base64) {
  if (base64) sessionStorage.setItem('qev-picture', base64);
}

// Unprofiled, the frame's work: from the animation frame's callback, where
// the program resumes, to its asking for the next one, where it hands the
// browser back control (after its putImageData and the fill), the mean
// over the run (performance.now() is coarse in a page that is not
// cross-origin isolated; the mean is not).
// Within it, also unprofiled: up to putImageData (the pass and SDL's copy of
// the frame into the canvas's image), putImageData, and the fill.
function timeFrames() {
  const raf = window.requestAnimationFrame.bind(window);
  let start = 0;
  window.qevWork = [];
  window.qevParts = { before_put: 0, put: 0, fill: 0 };
  window.requestAnimationFrame = (callback) => {
    if (start) window.qevWork.push(performance.now() - start);
    start = 0;
    return raf((t) => { start = performance.now(); callback(t); });
  };
  const timed = (name, part, before) => {
    const real = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...a) {
      if (this.canvas.id !== 'canvas') return real.apply(this, a);
      const from = performance.now();
      if (before && start) window.qevParts[before] += from - start;
      const result = real.apply(this, a);
      if (start) window.qevParts[part] += performance.now() - from;
      return result;
    };
  };
  timed('putImageData', 'put', 'before_put');
  timed('fillRect', 'fill');
}

async function newPage() {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(storePicture, picture);
  return page;
}

async function work(throttle) {
  const page = await newPage();
  await page.evaluateOnNewDocument(timeFrames);
  await page.goto(`http://127.0.0.1:${server.address().port}/qev_demo.html`);
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const cdp = await page.target().createCDPSession();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  await page.evaluate(() => {
    window.qevWork = [];
    for (const part in window.qevParts) window.qevParts[part] = 0;
  });
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const { times, parts } = await page.evaluate(() => ({ times: window.qevWork, parts: window.qevParts }));
  await page.close();
  const mean = times.reduce((a, b) => a + b, 0) / times.length;
  const us = (ms) => Math.round((ms * 1000) / times.length);
  return { throttle, fps: Math.round(times.length / seconds), frame_work_us: Math.round(mean * 1000),
           before_put_us: us(parts.before_put), put_us: us(parts.put), fill_us: us(parts.fill) };
}

async function measure(throttle) {
  const page = await newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/qev_demo.html`);
  await page.waitForFunction(() => {
    const c = document.getElementById('canvas');
    return c && c.getContext('2d').getImageData(400, 300, 1, 1).data[3] === 255 &&
           document.querySelector('canvas') && performance.now() > 2000;
  }, { timeout: 60000 });
  const cdp = await page.target().createCDPSession();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 50 });
  await page.evaluate(() => {
    window.qevFrames = 0;
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...a) {
      if (this.canvas.id === 'canvas') window.qevFrames++;
      return put.apply(this, a);
    };
  });
  await cdp.send('Profiler.start');
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const { profile } = await cdp.send('Profiler.stop');
  const frames = await page.evaluate(() => window.qevFrames);
  const figures = perFrame(profile, frames, {
    lock: /SDL_LockSurface/, unlock: /SDL_UnlockSurface/, put: /putImageData/,
    opaque: /MakeCanvasOpaque/,
  });
  await page.close();
  return { throttle, fps: Math.round(frames / seconds), ...figures };
}

for (const throttle of [1, 6]) {
  console.log(JSON.stringify(await work(throttle)));
  console.log(JSON.stringify(await measure(throttle)));
}
await browser.close();
server.close();
