#!/usr/bin/env node
// The cost of watching the page: the default picture in headless Chromium,
// at the display's pace, measured over a fixed window after a few seconds
// of warming up: the share of one core summed over the browser's processes
// (utime + stime from /proc/PID/stat) and the frames a second (the page's
// putImageData calls on its canvas). Prints one JSON object, as
// watch_bench.sh does for the other ways.
// usage, from the project folder once tests/web has its modules (npm ci):
//   bench/watch_page.mjs build-web [seconds] [warm-up seconds]
import { execSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium, serveBuild } from './webpage.mjs';

const webDir = path.resolve(process.argv[2] || 'build-web');
const seconds = Number(process.argv[3] || 30);
const warm = Number(process.argv[4] || 5);
const hertz = Number(execSync('getconf CLK_TCK'));

const server = await serveBuild(webDir);
const browser = await launchChromium();

// The browser's processes (its first and every descendant): pid -> ticks.
function ticks() {
  const parents = new Map(), spent = new Map();
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let stat;
    try { stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8'); } catch { continue; }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parents.set(Number(pid), Number(fields[1]));
    spent.set(Number(pid), Number(fields[11]) + Number(fields[12]));
  }
  const ours = new Map();
  const root = browser.process().pid;
  for (const [pid] of parents) {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) {
      if (p === root) { ours.set(pid, spent.get(pid)); break; }
    }
  }
  return ours;
}

const page = await browser.newPage();
await page.evaluateOnNewDocument(() => {
  window.qevFrames = 0;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...a) {
    if (this.canvas.id === 'canvas') window.qevFrames++;
    return put.apply(this, a);
  };
});
await page.goto(`http://127.0.0.1:${server.address().port}/qev_demo.html`);
await new Promise((resolve) => setTimeout(resolve, warm * 1000));
const t0 = ticks(), f0 = await page.evaluate(() => window.qevFrames), s0 = performance.now();
await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
const t1 = ticks(), f1 = await page.evaluate(() => window.qevFrames), s1 = performance.now();
let sum = 0;
for (const [pid, spent] of t1) sum += spent - (t0.get(pid) ?? 0);
const elapsed = (s1 - s0) / 1000;
console.log(JSON.stringify({ way: 'the page', fps: Number(((f1 - f0) / elapsed).toFixed(2)),
                             share: Number((sum * 100 / hertz / elapsed).toFixed(2)), seconds }));
await browser.close();
server.close();
