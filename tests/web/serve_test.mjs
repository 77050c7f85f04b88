// `make serve` as a user meets it: by default the page's four files on
// 127.0.0.1 alone; asked for another address (127.0.0.2 stands in for the
// network here), the page there and not on 127.0.0.1, with the address to
// open and a warning that anyone on the network can see it; the HOST only
// from make's command line, never from the environment. Each file comes with
// the type a browser needs (application/wasm for the program), nothing else
// of the build folder is served, and the page served so runs in Chromium.
// usage: node serve_test.mjs SOURCE_DIR WEB_BUILD_DIR
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { checker, launchBrowser } from './browser.mjs';

const [sourceDir, webDir] = process.argv.slice(2);
const { check, finish } = checker();
const SITE = { 'qev_demo.html': 'text/html; charset=utf-8', 'qev_demo.js': 'text/javascript',
               'qev_demo.wasm': 'application/wasm', 'qev_demo.data': 'application/octet-stream' };

// A port free on both loopback addresses.
async function freePort() {
  for (;;) {
    const port = await new Promise((resolve) => {
      const probe = net.createServer().listen(0, '127.0.0.1', () => {
        const { port } = probe.address();
        probe.close(() => resolve(port));
      });
    });
    const free = await new Promise((resolve) => {
      const probe = net.createServer().once('error', () => resolve(false))
        .listen(port, '127.0.0.2', () => probe.close(() => resolve(true)));
    });
    if (free) return port;
  }
}

// Starts the server script; resolves once it has said where to open the page.
function startServer(...address) {
  return new Promise((resolve, reject) => {
    const child = spawn('python3', [path.join(sourceDir, 'scripts/serve-web.py'), webDir, ...address],
                        { stdio: ['ignore', 'pipe', 'pipe'] });
    let said = '';
    child.stdout.on('data', (bytes) => {
      said += bytes;
      if (/Ctrl-C/.test(said) && (!address[1] || /Warning/.test(said))) resolve({ child, said });
    });
    child.stderr.on('data', (bytes) => { said += bytes; });
    child.on('exit', (code) => reject(new Error(`the server ended (${code}): ${said}`)));
    setTimeout(() => reject(new Error('the server said nothing: ' + said)), 10000);
  });
}
function stopServer(child) {
  child.removeAllListeners('exit');
  return new Promise((resolve) => { child.once('exit', resolve); child.kill('SIGINT'); });
}
// { status, type, body }, or { refused } when nothing answers there.
async function get(host, port, name) {
  try {
    const response = await fetch(`http://${host}:${port}/${name}`, { redirect: 'manual' });
    return { status: response.status, type: response.headers.get('content-type'),
             body: Buffer.from(await response.arrayBuffer()) };
  } catch (error) {
    return { refused: true };
  }
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qev-serve-'));
const browser = await launchBrowser(path.join(work, 'profile'));
try {
  // Where the user asked for it, and there alone.
  const CASES = [
    ['by default', [], '127.0.0.1', '127.0.0.2', false],
    ['asked for 127.0.0.2', ['127.0.0.2'], '127.0.0.2', '127.0.0.1', true],
  ];
  for (const [what, address, served, unserved, warns] of CASES) {
    const port = await freePort();
    const { child, said } = await startServer(String(port), ...address);
    try {
      const url = `http://${served}:${port}/qev_demo.html`;
      check(said.includes('Open ' + url) && /Warning: anyone on the network/.test(said) === warns,
            `${what}, the server says where to open the page${warns ? ', and warns' : ''}: "${said.trim()}"`);
      let right = true;
      for (const [name, type] of Object.entries(SITE)) {
        const got = await get(served, port, name);
        right = right && got.status === 200 && got.type === type &&
                got.body.equals(fs.readFileSync(path.join(webDir, name)));
        if (!right) { check(false, `${what}, ${name} comes whole as ${type}: ${got.status} ${got.type}`); break; }
      }
      check(right, `${what}, the page's four files come from ${served}, each as its type ` +
            '(qev_demo.wasm as application/wasm)');
      const others = await Promise.all(['CMakeCache.txt', 'build.ninja', '../CMakeLists.txt']
        .map((name) => get(served, port, name)));
      check(others.every((got) => got.status === 404), `${what}, nothing else of the build folder is served`);
      const elsewhere = await get(unserved, port, 'qev_demo.html');
      check(elsewhere.refused === true, `${what}, nothing is served on ${unserved}`);
      const tab = await browser.newPage();
      await tab.goto(url);
      const shows = await tab.waitForFunction(() => document.getElementById('status').textContent
        .startsWith('Showing the demo'), { timeout: 60000 }).then(() => true, () => false);
      check(shows, `${what}, the page from ${served} starts the demo`);
      await tab.close();
    } finally {
      await stopServer(child);
    }
  }

  // make serve passes HOST from its command line only.
  const make = (env, ...args) => execFileSync('make', ['-s', '-n', '-C', sourceDir, 'serve', ...args],
                                              { env: { ...process.env, ...env }, encoding: 'utf8' });
  const MAKE_CASES = [
    ['make serve', {}, [], "'127.0.0.1'"],
    ['make serve HOST=127.0.0.2', {}, ['HOST=127.0.0.2'], "'127.0.0.2'"],
    ['HOST=127.0.0.2 in the environment', { HOST: '127.0.0.2' }, [], "'127.0.0.1'"],
  ];
  for (const [what, env, args, address] of MAKE_CASES) {
    const line = make(env, ...args).split('\n').find((l) => l.includes('serve-web.py')) || '';
    check(line.trim().endsWith(address), `${what} serves on ${address}: "${line.trim()}"`);
  }
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
finish();
