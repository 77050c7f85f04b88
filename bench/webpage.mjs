// What the page's benchmarks share: the web build's files served on
// 127.0.0.1, and headless Chromium started by puppeteer-core from tests/web's
// modules (npm ci there), run from the project folder.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(path.resolve('tests/web/node_modules/'));
const puppeteer = require('puppeteer-core');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves webDir's files by name on a free port; resolves to the server.
export async function serveBuild(webDir) {
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, 'http://x').pathname);
    fs.readFile(path.join(webDir, name), (error, data) => {
      if (error) { response.writeHead(404); response.end(); return; }
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server;
}

// Debian's Chromium (or QEV_CHROMIUM), headless, on the CPU.
export function launchChromium() {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: process.env.QEV_CHROMIUM || '/usr/bin/chromium',
                            headless: true, args });
}
