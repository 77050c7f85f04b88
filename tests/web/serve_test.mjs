// `make serve` as a user meets it: by default the page's files on 127.0.0.1
// alone; asked for another address (127.0.0.2), the page there and not on
// 127.0.0.1, with the address to open; a warning that anyone on the network
// can see the page for a network address, and none for a loopback one; the
// HOST only from this make's own command line, never from the environment
// nor from MAKEFLAGS or GNUMAKEFLAGS there. Each file comes with the type a
// browser needs (application/wasm for the programs), HEAD gives the same
// headers without the body, nothing else of the build folder is served, and
// the page served so runs in Chromium. Under hostile clients (the server
// held to 256 descriptors): hundreds of clients that connect and send
// nothing leave the page loading, the oldest of them shed, the server's
// descriptors capped; one that sends nothing, or its request a byte at a
// time, is dropped within seconds; accepts that fail are not retried at
// once.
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
               'qev_demo.wasm': 'application/wasm', 'qev_demo.data': 'application/octet-stream',
               'qev_reader.js': 'text/javascript', 'qev_reader.wasm': 'application/wasm',
               'qev_heifreader.js': 'text/javascript', 'qev_heifreader.wasm': 'application/wasm' };
const SCRIPT = path.join(sourceDir, 'scripts/serve-web.py');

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

// Starts the server script (through `wrapper`'s command, when given);
// resolves once it has said where to open the page.
function startServer(address, wrapper = []) {
  return new Promise((resolve, reject) => {
    const command = [...wrapper, 'python3', SCRIPT, webDir, ...address];
    const child = spawn(command[0], command.slice(1), { stdio: ['ignore', 'pipe', 'pipe'] });
    let said = '';
    child.stdout.on('data', (bytes) => {
      said += bytes;
      if (/Ctrl-C/.test(said)) resolve({ child, said });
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
// The whole answer to a request sent as it is, as { head, body } (the
// status line and headers, the bytes after them).
function exchange(port, request) {
  return new Promise((resolve, reject) => {
    const client = net.connect(port, '127.0.0.1', () => client.end(request));
    const parts = [];
    client.on('data', (bytes) => parts.push(bytes));
    client.on('error', reject);
    client.setTimeout(10000, () => { client.destroy(); reject(new Error('no answer to ' + request)); });
    client.on('close', () => {
      const all = Buffer.concat(parts), end = all.indexOf('\r\n\r\n');
      resolve({ head: all.subarray(0, end).toString('latin1'), body: all.subarray(end + 4) });
    });
  });
}
// A client that connects and then sends `trickle` (one byte each 300 ms) or
// nothing; resolves to it once connected (or to null when refused or not
// let in within 3 s). Its `closedAt` is set when the server ends it.
function idleClient(port, trickle = '') {
  return new Promise((resolve) => {
    const client = net.connect(port, '127.0.0.1');
    client.closedAt = 0;
    const timer = setTimeout(() => { client.destroy(); resolve(null); }, 3000);
    client.on('connect', () => {
      clearTimeout(timer);
      let at = 0;
      const drip = () => {
        if (at < trickle.length && !client.closedAt) client.write(trickle[at++], () => setTimeout(drip, 300));
      };
      drip();
      resolve(client);
    });
    client.on('error', () => {});
    client.on('close', () => { client.closedAt = Date.now(); clearTimeout(timer); });
  });
}
const waitUntil = async (done, ms) => {
  for (const end = Date.now() + ms; !done() && Date.now() < end;) await new Promise((r) => setTimeout(r, 50));
  return done();
};

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qev-serve-'));
const browser = await launchBrowser(path.join(work, 'profile'));
try {
  // Where the user asked for it, and there alone.
  const CASES = [
    ['by default', [], '127.0.0.1', '127.0.0.2'],
    ['asked for 127.0.0.2', ['127.0.0.2'], '127.0.0.2', '127.0.0.1'],
  ];
  for (const [what, address, served, unserved] of CASES) {
    const port = await freePort();
    const { child, said } = await startServer([String(port), ...address]);
    try {
      const url = `http://${served}:${port}/qev_demo.html`;
      check(said.includes(`Open ${url} on this machine`) && !/phone|Warning/.test(said),
            `${what}, the server says where to open the page on this machine, and no more: "${said.trim()}"`);
      let right = true;
      for (const [name, type] of Object.entries(SITE)) {
        const got = await get(served, port, name);
        right = right && got.status === 200 && got.type === type &&
                got.body.equals(fs.readFileSync(path.join(webDir, name)));
        if (!right) { check(false, `${what}, ${name} comes whole as ${type}: ${got.status} ${got.type}`); break; }
      }
      check(right, `${what}, the page's files come from ${served}, each as its type ` +
            '(the .wasm files as application/wasm)');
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

  // What it says for an address of the network, and for one of the
  // loopback other than 127.0.0.1 (only the words: nothing is served).
  const WORDS = [
    ['192.0.2.7', /^Open http:\/\/192\.0\.2\.7:8000\/qev_demo\.html on the phone .*\nWarning: anyone on the network/],
    ['127.0.0.5', /^Open http:\/\/127\.0\.0\.5:8000\/qev_demo\.html on this machine \(Ctrl-C to stop\)\n$/],
  ];
  for (const [address, words] of WORDS) {
    const said = execFileSync('python3', ['-c', 'import importlib.util, sys\n' +
      'found = importlib.util.spec_from_file_location("serve", sys.argv[1])\n' +
      'serve = importlib.util.module_from_spec(found)\nfound.loader.exec_module(serve)\n' +
      'serve.say_where(sys.argv[2], 8000)', SCRIPT, address], { encoding: 'utf8' });
    check(words.test(said), `for ${address} the server says: "${said.trim()}"`);
  }

  // An accept that fails for want of descriptors, over and over: the
  // server's loop, given such a listener with a client waiting at it, tries
  // about ten times a second, not as fast as it can.
  {
    let tries = NaN;
    try {
      tries = Number(execFileSync('python3', ['-c', `
import errno, importlib.util, socket, sys, threading, time
found = importlib.util.spec_from_file_location("serve", sys.argv[1])
serve = importlib.util.module_from_spec(found)
found.loader.exec_module(serve)
tries = [0]
class OutOfDescriptors(socket.socket):
    def accept(self):
        tries[0] += 1
        raise OSError(errno.EMFILE, "Too many open files")
listener = OutOfDescriptors(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(8)
listener.setblocking(False)
client = socket.create_connection(listener.getsockname())
threading.Thread(target=serve.serve_forever, args=(listener, "."), daemon=True).start()
time.sleep(1)
print(tries[0])`, SCRIPT], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }));
    } catch { /* no such loop to try */ }
    check(tries >= 1 && tries <= 50, `accepts failing with EMFILE are retried ${tries} times in a second, not at once`);
  }

  // HEAD: GET's status and headers, no body.
  {
    const port = await freePort();
    const { child } = await startServer([String(port)]);
    try {
      for (const [name, status, length] of [['qev_demo.wasm', 200, fs.statSync(path.join(webDir, 'qev_demo.wasm')).size],
                                            ['', 302, 0], ['CMakeCache.txt', 404, -1]]) {
        const got = await exchange(port, `HEAD /${name} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`);
        const sent = await exchange(port, `GET /${name} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`);
        const declared = Number(/\r\ncontent-length: (\d+)/i.exec(got.head)?.[1]);
        check(got.head.startsWith(`HTTP/1.0 ${status} `) && got.head === sent.head && got.body.length === 0 &&
              sent.body.length === declared && (length < 0 || declared === length),
              `HEAD /${name} has GET's headers and no body: "${got.head.split('\r\n')[0]}", ` +
              `${declared} bytes declared, ${got.body.length} sent`);
      }
    } finally {
      await stopServer(child);
    }
  }

  // Hostile clients, with the server held to 256 descriptors: 400 that
  // connect and send nothing, then the page; and one that sends nothing and
  // one that sends its request a byte at a time.
  {
    const port = await freePort();
    const { child } = await startServer([String(port)], ['prlimit', '--nofile=256']);
    const clients = [];
    try {
      for (let i = 0; i < 400 && clients.at(-1) !== null; i++) clients.push(await idleClient(port));
      const letIn = clients.filter((c) => c).length;
      const descriptors = fs.readdirSync(`/proc/${child.pid}/fd`).length;
      let loaded = true;
      for (const name of Object.keys(SITE)) {
        const got = await Promise.race([get('127.0.0.1', port, name),
                                        new Promise((r) => setTimeout(() => r({ late: true }), 10000))]);
        loaded = loaded && got.status === 200 && got.body.length === fs.statSync(path.join(webDir, name)).size;
      }
      const shed = clients.slice(0, 100).filter((c) => c && c.closedAt).length;
      check(letIn === 400 && loaded && descriptors < 128 && shed === 100,
            `400 idle clients are let in (${letIn}), the oldest shed (${shed} of the first 100), the server ` +
            `holding ${descriptors} descriptors, and the page loads${loaded ? '' : ' NOT'}`);
      const started = Date.now();
      const [silent, slow] = [await idleClient(port), await idleClient(port, 'GET /qev_demo.html HTTP/1.1\r\n' +
        'Host: 127.0.0.1\r\nUser-Agent: a slow one, a byte each 300 ms\r\n\r\n')];
      await waitUntil(() => silent?.closedAt && slow?.closedAt, 20000);
      check(silent?.closedAt && slow?.closedAt, `a client that sends nothing is dropped after ` +
            `${((silent?.closedAt - started) / 1000).toFixed(1)} s, one that sends a byte each 300 ms after ` +
            `${((slow?.closedAt - started) / 1000).toFixed(1)} s, its request unsent`);
      clients.push(silent, slow);
    } finally {
      for (const client of clients) client?.destroy();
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
    ['MAKEFLAGS=HOST=127.0.0.2 in the environment', { MAKEFLAGS: 'HOST=127.0.0.2' }, [], "'127.0.0.1'"],
    ['GNUMAKEFLAGS=HOST=127.0.0.2 in the environment', { GNUMAKEFLAGS: 'HOST=127.0.0.2' }, [], "'127.0.0.1'"],
    ["MAKEFLAGS='-k -- HOST=127.0.0.2' in the environment", { MAKEFLAGS: '-k -- HOST=127.0.0.2' }, [],
     "'127.0.0.1'"],
    ['MAKEFLAGS=HOST=127.0.0.2, and HOST=127.0.0.3 typed', { MAKEFLAGS: 'HOST=127.0.0.2' }, ['HOST=127.0.0.3'],
     "'127.0.0.3'"],
  ];
  for (const [what, env, args, address] of MAKE_CASES) {
    const line = make(env, ...args).split('\n').find((l) => l.includes('serve-web.py')) || '';
    check(line.trim().endsWith(address), `${what} serves on ${address}: "${line.trim()}"`);
  }
  // A parent make given HOST on its command line passes it on in MAKEFLAGS.
  {
    const parent = path.join(work, 'parent.mk');
    fs.writeFileSync(parent, `all:\n\t@$(MAKE) -s -n -C ${sourceDir} serve\n`);
    const said = execFileSync('make', ['-s', '-f', parent, 'HOST=127.0.0.2'], { encoding: 'utf8' });
    const line = said.split('\n').find((l) => l.includes('serve-web.py')) || '';
    check(line.trim().endsWith("'127.0.0.1'"), `make serve run by a parent make with HOST=127.0.0.2 ` +
          `serves on '127.0.0.1': "${line.trim()}"`);
  }
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
finish();
