// The web page in a real browser: Debian's Chromium, headless, driven over
// the DevTools protocol by puppeteer-core, the page served from 127.0.0.1.
// It checks that the canvas shows, pixel for pixel inside its border, the
// frame the native renderer draws for the same light step; that frames come
// at the display's pace, not faster; that the page going away ends main
// with 0, the program printing nothing of its own; that the page fits a
// phone's width and gives the hints that fit the device; that a visitor's
// PNG of every kind gets exactly the heights qev-demo gives it natively, a
// file that is no picture is refused in the page, and so is one whose header
// declares more than the picture tool reads, or that the tool refuses for
// its headers (JPEG and GIF bombs), at once, in the tool's words; and that the page says
// what went wrong when its data cannot be loaded. It prints what a frame
// costs the program and saves screenshots of the page, at a desktop's width
// and at a phone's (SCREENSHOT with -phone before .png).
// usage: node web_test.mjs WEB_BUILD_DIR QEV_HEIGHTMAP PICTURE SCREENSHOT.png
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { browserMemory, closeAll, launchBrowser, statusOf } from './browser.mjs';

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
const UNREADABLE = [
  ['notes.png', 'not a picture\n', 'not a PNG, JPEG, GIF, BMP, PGM, PCX, WebP, HEIC or AVIF image', 'a file that is no picture'],
  ['cut.png', fs.readFileSync(visitorPng).subarray(0, 4000), 'its PNG data ends early', 'a PNG cut short'],
  ['scrawl.jpg', Buffer.from([0xff, 0xd8, 0xff, 0xc0, 0, 11, 8, 0, 64, 0, 64, 1, 1, 0x11, 0, 0xff, 0xda,
                              ...Array(200).fill(0x5a)]),
   'its JPEG data is damaged (Bogus marker length)', 'a JPEG whose data is damaged'],
].map(([name, bytes, refusal, what]) => {
  fs.writeFileSync(path.join(work, name), bytes);
  return [path.join(work, name), refusal, what];
});

// A PNG file: IHDR's fields, the samples of each pixel (sample(x, y), one
// value a channel), and any chunks to put before the pixels; Adam7 when
// interlaced.
function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}
function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), body.length + 4);
  return out;
}
const ADAM7 = [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2],
               [0, 1, 1, 2]];
function pngFile({ width, height, depth, colour, interlace = 0, extra = [] }, sample) {
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colour];
  const rows = [];
  const addRow = (xs, y) => {
    const bits = [];
    for (const x of xs) for (const v of sample(x, y)) bits.push(v);
    const row = Buffer.alloc(1 + Math.ceil(xs.length * channels * depth / 8));
    bits.forEach((v, i) => {
      if (depth === 16) row.writeUInt16BE(v, 1 + 2 * i);
      else if (depth === 8) row[1 + i] = v;
      else row[1 + Math.floor(i * depth / 8)] |= v << (8 - depth - (i * depth) % 8);
    });
    rows.push(row);
  };
  const range = (start, end, step) => Array.from({ length: Math.max(0, Math.ceil((end - start) / step)) },
                                                 (_, i) => start + i * step);
  if (!interlace) {
    for (let y = 0; y < height; y++) addRow(range(0, width, 1), y);
  } else {
    for (const [x0, y0, dx, dy] of ADAM7) {
      const xs = range(x0, width, dx);
      if (xs.length) for (const y of range(y0, height, dy)) addRow(xs, y);
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([depth, colour, 0, 0, interlace], 8);
  return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), chunk('IHDR', ihdr),
                        ...extra, chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
                        chunk('IEND', Buffer.alloc(0))]);
}

// Smooth relief at 16 bits, whose low bytes are everything from 0 to 255:
// the 8 bits the browser's own decoder keeps (the high byte) and those the
// tool keeps (the value scaled, rounded) differ for about a quarter of them.
const relief = (x, y, phase = 0) =>
  Math.round(32767.5 + 32767.5 * Math.sin(x / 37 + phase) * Math.cos(y / 29 - phase));
const gama = (gamma) => { const d = Buffer.alloc(4); d.writeUInt32BE(gamma, 0); return chunk('gAMA', d); };
const palette = chunk('PLTE', Buffer.from(Array.from({ length: 64 }, (_, i) => [4 * i, 255 - 4 * i, 2 * i]).flat()));
const paletteAlpha = chunk('tRNS', Buffer.from(Array.from({ length: 64 }, (_, i) => 255 - 3 * i)));
const pgm16 = (width, height) => {
  const samples = Buffer.alloc(2 * width * height);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) samples.writeUInt16BE(relief(x, y, 3), 2 * (y * width + x));
  return Buffer.concat([Buffer.from(`P5\n# relief\n${width} ${height}\n65535\n`), samples]);
};
const bmp24 = (width, height) => {
  const stride = (3 * width + 3) & ~3;
  const file = Buffer.alloc(54 + stride * height);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);  // bottom-up
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(24, 28);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++)
      file.set([relief(x, y) >> 8, relief(y, x, 1) >> 8, (x * y) & 255], 54 + (height - 1 - y) * stride + 3 * x);
  return file;
};
// An 8-bit paletted PCX, each byte its own run.
const pcx8 = (width, height) => {
  const head = Buffer.alloc(128);
  head.set([10, 5, 1, 8]);
  head.writeUInt16LE(width - 1, 8);
  head.writeUInt16LE(height - 1, 10);
  head[65] = 1;
  head.writeUInt16LE(width, 66);
  const runs = [];
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) runs.push(0xc1, relief(x, y, 2) >> 8);
  const colours = Array.from({ length: 256 }, (_, i) => [i, 255 - i, i >> 1]).flat();
  return Buffer.concat([head, Buffer.from(runs), Buffer.from([12, ...colours])]);
};
// A JPEG, a GIF and a WebP of a frame of the demo: the JPEG an 1800 x 2400
// progressive photo with full colour resolution, which the tool decodes at
// a reduced scale (ImageMagick's libjpeg-turbo writes it); the GIF and the
// WebP the picture tool's own previews (a clip of one frame is a still
// WebP).
const madeBy = (name, make) => { const file = path.join(work, name); make(file); return fs.readFileSync(file); };
const photoJpeg = madeBy('photo.jpg', (file) => execFileSync('convert', [visitorPng, '-resize', '1800x2400!',
  '-interlace', 'JPEG', '-sampling-factor', '1x1', '-quality', '90', file]));
const frameGif = madeBy('frame.gif', (file) => tool_('preview', '--frame', '30', picture, file));
const frameWebp = madeBy('frame.webp', (file) => tool_('preview', '--frame', '50', picture, file));
// HEIC and AVIF, read in the page by the HEIF reader: made by Debian's
// heif-enc from a frame of the demo (8 bits; 10 and 12 bits from a 16-bit
// PNG; with alpha; an odd size; its AV1 encoder, libaom, fails on 10 bits),
// and the image fuzzer's seeds that the
// project's own code wrote (tests/fuzz/image-corpus, each after its 4
// option bytes): an AVIF turned by 'irot', a HEIC mirrored by 'imir' and a
// grid of HEVC tiles, turned.
const heifEncoded = (name, source, ...options) => madeBy(name, (file) =>
  execFileSync('heif-enc', [...options, '-o', file, source], { stdio: 'ignore' }));
const converted = (name, ...options) => {
  const file = path.join(work, name);
  execFileSync('convert', [visitorPng, ...options, (name.startsWith('deep') ? 'PNG48:' : '') + file]);
  return file;
};
const deepPng = converted('deep.png', '-depth', '16');
const alphaPng = converted('alpha.png', '(', '-size', '800x600', 'gradient:white-black', ')', '-alpha', 'off',
                           '-compose', 'copy_opacity', '-composite');
const oddPng = converted('odd.png', '-resize', '641x479!');
const seed = (name) => fs.readFileSync(new URL(`../fuzz/image-corpus/${name}`, import.meta.url)).subarray(4);
const HEIF_PICTURES = [
  ['an 8-bit HEIC', heifEncoded('frame.heic', visitorPng, '-q', '70'), '.heic'],
  ['a 10-bit HEIC', heifEncoded('deep.heic', deepPng, '-q', '70', '-b', '10'), '.heic'],
  ['a HEIC with alpha', heifEncoded('alpha.heic', alphaPng, '-q', '70'), '.heic'],
  ['a 641 x 479 AVIF', heifEncoded('odd.avif', oddPng, '-q', '60', '-A'), '.avif'],
  ['a 12-bit HEIC', heifEncoded('deeper.heic', deepPng, '-q', '70', '-b', '12'), '.heic'],
  ["an AVIF turned by 'irot'", seed('turned.avif'), '.avif'],
  ["a HEIC mirrored by 'imir'", seed('mirrored.heic'), '.heic'],
  ['a turned grid of HEVC tiles', seed('grid.heic'), '.heic'],
];
// Each kind of picture the tool's readers read in the page, as qev-demo
// would show it: PNGs of every kind, a JPEG, a GIF, a WebP, a PGM, a BMP, a
// PCX, and HEIC and AVIF.
const PICTURES = [
  ['a frame of the demo (8-bit RGB)', fs.readFileSync(visitorPng)],
  ['16-bit grey', pngFile({ width: 640, height: 480, depth: 16, colour: 0 }, (x, y) => [relief(x, y)])],
  ['16-bit RGB, interlaced', pngFile({ width: 500, height: 420, depth: 16, colour: 2, interlace: 1 },
                                     (x, y) => [relief(x, y), relief(x, y, 1), relief(y, x, 2)])],
  ['16-bit grey and alpha', pngFile({ width: 900, height: 640, depth: 16, colour: 4 },
                                    (x, y) => [relief(x, y), relief(y, x, 0.5)])],
  ['16-bit RGBA, interlaced', pngFile({ width: 333, height: 257, depth: 16, colour: 6, interlace: 1 },
                                      (x, y) => [relief(x, y), relief(x, y, 2), relief(x, y, 1),
                                                 65535 - (x * 97 % 65536)])],
  ['8-bit grey with a gamma of 1', pngFile({ width: 800, height: 600, depth: 8, colour: 0, extra: [gama(100000)] },
                                           (x, y) => [relief(x, y) >> 8])],
  ['8-bit RGBA with a gamma of 2.2', pngFile({ width: 810, height: 590, depth: 8, colour: 6, extra: [gama(45455)] },
                                             (x, y) => [relief(x, y) >> 8, x % 256, y % 256, 255 - (x + y) % 128])],
  ['a 64-colour palette with transparency', pngFile({ width: 400, height: 300, depth: 8, colour: 3,
                                                      extra: [palette, paletteAlpha] },
                                                    (x, y) => [(relief(x, y) >> 10)])],
  ['4-bit grey, interlaced', pngFile({ width: 203, height: 151, depth: 4, colour: 0, interlace: 1 },
                                     (x, y) => [relief(x, y) >> 12])],
  ['an 1800 x 2400 progressive JPEG, decoded at a reduced scale', photoJpeg, '.jpg'],
  ['a GIF', frameGif, '.gif'],
  ['a lossless WebP', frameWebp, '.webp'],
  ['a 16-bit PGM', pgm16(720, 540), '.pgm'],
  ['a 24-bit BMP', bmp24(301, 203), '.bmp'],
  ["the demo's own PCX (shown as it is)", fs.readFileSync(picture), '.pcx'],
  ['a 320 x 200 PCX', pcx8(320, 200), '.pcx'],
  ...HEIF_PICTURES,
].map(([what, bytes, suffix = '.png'], i) => {
  const file = path.join(work, `kind${i}${suffix}`);
  fs.writeFileSync(file, bytes);
  const pcx = path.join(work, `kind${i}-heights.pcx`);
  const asItIs = what.includes('as it is');
  if (asItIs) fs.copyFileSync(file, pcx);
  else tool_('convert', '--band', file, pcx);
  tool_('preview', '--frame', String(HELD_FRAME), pcx, path.join(work, `kind${i}-frame.png`));
  return { what, file, pcx: fs.readFileSync(pcx), asItIs, frame: `kind${i}-frame.png` };
});

// Files whose headers declare more than the tool reads, and files the tool
// refuses for what their headers hold, each refused before anything is
// decoded. The PNG is whole (a 1-bit picture of 20000 x 20000
// that a browser would decode into 1.6 GB); the others are their headers,
// up to the first pixels, one JPEG's frame header past 1.5 MB of other
// segments.
const header = (...parts) => Buffer.concat(parts.map((p) => typeof p === 'string' ? Buffer.from(p, 'latin1')
                                                                                     : Buffer.from(p)));
const le16 = (v) => [v & 255, v >> 8 & 255], le32 = (v) => [...le16(v & 0xffff), ...le16(v >>> 16)];
const be16 = (v) => [v >> 8 & 255, v & 255], be32 = (v) => [...be16(v >>> 16), ...be16(v & 0xffff)];
function oneBitPng(side) {
  const row = Buffer.alloc(1 + side / 8);  // no filter, black
  return header('\x89PNG\r\n\x1a\n', chunk('IHDR', Buffer.from([...be32(side), ...be32(side), 1, 0, 0, 0, 0])),
                chunk('IDAT', zlib.deflateSync(Buffer.concat(Array(side).fill(row)), { level: 9 })),
                chunk('IEND', Buffer.alloc(0)));
}
const SIDE = 'more than 16384 a side', ALL = 'more than 64000000 in all';
// The start of a scan, where the headers a decoder reads before the pixels
// end, and a little of its data.
const SCAN = [0xff, 0xda, ...be16(8), 1, 1, 0, 0, 0x3f, 0, ...Array(16).fill(0)];
const OVERSIZED = [
  ['huge.png', oneBitPng(20000), '20000 x 20000 pixels, ' + SIDE],
  ['wide.png', header('\x89PNG\r\n\x1a\n', chunk('IHDR', Buffer.from([...be32(10000), ...be32(7000), 8, 0, 0, 0, 0])),
                      chunk('IDAT', zlib.deflateSync(Buffer.alloc(100)))),
   '10000 x 7000 pixels, ' + ALL],
  ['huge.jpg', header([0xff, 0xd8], [0xff, 0xe0, ...be16(16)], 'JFIF\0', Array(9).fill(0),
                      [0xff, 0xe1, ...be16(4002)], Array(4000).fill(7),
                      [0xff, 0xc2, ...be16(11), 8, ...be16(20000), ...be16(30000), 1, 1, 0x11, 0], SCAN),
   '30000 x 20000 pixels, ' + SIDE],
  ['flood.jpg', header([0xff, 0xd8], ...Array(6000).fill([0xff, 0xe1, ...be16(252), ...Array(250).fill(1)]),
                       [0xff, 0xc0, ...be16(11), 8, ...be16(17000), ...be16(100), 1, 1, 0x11, 0], SCAN),
   '100 x 17000 pixels, ' + SIDE],
  ['huge.gif', header('GIF89a', le16(20000), le16(20000), [0, 0, 0]), SIDE],
  ['huge.bmp', header('BM', le32(0), le32(0), le32(54), le32(40), le32(20000), le32(-20000 >>> 0),
                      le16(1), le16(24), Array(24).fill(0)), '20000 x 20000 pixels, ' + SIDE],
  ['huge.pgm', header('P5\n# a comment\n20000 20000\n255\n'), SIDE],
  ['huge.pcx', header([10, 5, 1, 8], le16(0), le16(0), le16(19999), le16(19999), Array(53).fill(0), [1],
                      le16(20000), Array(60).fill(0)), SIDE],
  ['huge.webp', header('RIFF', le32(30), 'WEBPVP8X', le32(10), [0, 0, 0, 0], [...le32(19999)].slice(0, 3),
                       [...le32(19999)].slice(0, 3)), SIDE],
  // A RIFF size that, padded and with its header, passes 4 GB: in the page's
  // 32-bit sizes it must not wrap round to a few bytes.
  ['wrap.webp', header('RIFF', le32(0xfffffff7), 'WEBPVP8L', le32(5), [0x2f], le32(63 | 47 << 14), [0]),
   'its WebP headers are damaged'],
  // Bombs that a walk of the headers alone let through to a decoder: stray
  // bytes after the start of image that lead such a walk into a comment
  // holding a 1 x 1 frame header, before the real 16384 x 16384 one (1 MB in
  // all), and GIFs whose first image lies outside their 1 x 1 screen.
  ['stray.jpg', header([0xff, 0xd8, 0xff, 0x00, 0x00, 0x0a], [0xff, 0xfe, ...be16(21), 0, 0, 0, 0],
                       [0xff, 0xc0, ...be16(11), 8, ...be16(1), ...be16(1), 1, 1, 0x11, 0], [0, 0],
                       [0xff, 0xdb, ...be16(67), 0], Array(64).fill(1),
                       [0xff, 0xc0, ...be16(11), 8, ...be16(16384), ...be16(16384), 1, 1, 0x11, 0],
                       [0xff, 0xda, ...be16(8), 1, 1, 0, 0, 0x3f, 0], Buffer.alloc(1 << 20), [0xff, 0xd9]),
   'its JPEG data is damaged (Corrupt JPEG data: 4 extraneous bytes before marker 0xfe)'],
  ...[16000, 8000].map((side) => [`outside${side}.gif`,
    header('GIF89a', le16(1), le16(1), [0x80, 0, 0], [0, 0, 0, 255, 255, 255], ',', le16(0), le16(0),
           le16(side), le16(side), [0], [2, 2, 0x4c, 1, 0], ';'),
    `its first image (${side} x ${side} at 0, 0) does not lie within its 1 x 1 screen`]),
].map(([name, bytes, refusal]) => {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return { name, file, refusal };
});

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

const browser = await launchBrowser(path.join(work, 'profile'));
// Each frame the program presents reaches the canvas as one putImageData
// (when SDL_UnlockSurface copies it there; the page's own probe of another
// canvas does not count). Records when each came and how long the program
// worked for it since the browser last handed control back; once frame HELD_FRAME is on the canvas, holds the program's next
// wait for an animation frame until the test lets it go. For every document
// the page loads (it reloads itself on a visitor's picture).
function holdFrame(held) {
  const pace = { frames: [], work: [], resumedAt: 0, held: null };
  window.qevPace = pace;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const result = put.apply(this, args);
    if (this.canvas.id !== 'canvas') return result;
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

// Opens the page at the desktop's size in `page`, with `before` (if any)
// run first in each document, and waits for frame HELD_FRAME to be held.
async function openHeld(page, before) {
  await page.setViewport({ width: 848, height: 900 });
  await page.evaluateOnNewDocument(holdFrame, HELD_FRAME);
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(`${origin}/qev_demo.html`);
  await page.waitForFunction(() => window.qevPace.held !== null, { timeout: 60000 });
}


// Whether a line round the canvas, just outside it, shows against the black
// page (in a screenshot of the place).
async function edgeShows(page) {
  const box = await (await page.$('#canvas')).boundingBox();
  const clip = { x: box.x - 1, y: box.y - 1, width: box.width + 2, height: box.height + 2 };
  const shot = await page.screenshot({ clip, encoding: 'base64' });
  return page.evaluate(async (shot) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + shot;
    await image.decode();
    const c = document.createElement('canvas');
    c.width = image.width;
    c.height = image.height;
    const context = c.getContext('2d');
    context.drawImage(image, 0, 0);
    const w = c.width, h = c.height;
    const points = [[Math.floor(w / 2), 0], [0, Math.floor(h / 2)], [w - 1, Math.floor(h / 2)],
                    [Math.floor(w / 2), h - 1]];
    return points.every(([x, y]) => {
      const p = context.getImageData(x, y, 1, 1).data;
      return p[0] + p[1] + p[2] >= 3 * 48;
    });
  }, shot);
}

try {
  const page = await browser.newPage();
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(message.text()));
  page.on('pageerror', (error) => consoleLines.push('page error: ' + error.message));
  await openHeld(page);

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

  // Files that are no picture, or a damaged one: refused in the page, by the
  // tool's reader or the browser's, and the demo goes on.
  for (const [file, refusal, what] of UNREADABLE) {
    await (await page.$('#picture')).uploadFile(file);
    await page.waitForFunction((name) => document.getElementById('status').textContent.startsWith('Cannot show ' + name),
                               { timeout: 10000 }, path.basename(file));
    const said = await statusOf(page);
    check(said.includes(refusal) && said.includes('goes on'), `${what} is refused in the page: "${said}"`);
  }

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

  // A visitor's picture of each kind: the page starts the demo again on it, with
  // the very heights qev-demo gives it (the PCX it keeps is the tool's), and
  // frame HELD_FRAME equals the native one.
  await page.goto(`${origin}/qev_demo.html`);
  await page.waitForFunction(() => window.qevPace.held !== null, { timeout: 60000 });
  for (const kind of PICTURES) {
    await page.evaluate(() => window.qevPace.held(performance.now()));
    await (await page.$('#picture')).uploadFile(kind.file);
    const name = path.basename(kind.file);
    await page.waitForFunction((name) => window.qevPace && window.qevPace.held !== null &&
                               document.getElementById('status').textContent.includes('your picture ' + name),
                               { timeout: 60000 }, name);
    const kept = Buffer.from(await page.evaluate(() => sessionStorage.getItem('qev-picture')), 'base64');
    // A picture shown as it is is kept as qev-demo keeps it: all the demo
    // reads of it, up to its palette.
    check(kind.asItIs ? kept.length >= kind.pcx.length - 769 && kept.equals(kind.pcx.subarray(0, kept.length))
                      : kept.equals(kind.pcx), `${kind.what}: the page keeps the heights qev-demo gives it`);
    await checkFrame(page, 'canvas', kind.frame, `qev-demo's frame ${HELD_FRAME} of ${kind.what}`);
  }
  const back = await page.evaluate(() => !document.getElementById('default').hidden);
  check(back, 'the demo\'s own picture is one click away');
  await page.evaluate(() => window.qevPace.held(performance.now()));
  await page.click('#default');
  await page.waitForFunction(() => window.qevPace && window.qevPace.held !== null, { timeout: 60000 });
  await checkFrame(page, 'canvas', 'frame.png', `the native frame ${HELD_FRAME} again`);
  await page.evaluate(() => window.qevPace.held(performance.now()));

  // Pictures larger than the tool reads: refused from their headers before
  // anything is decoded, in the tool's words. The browser's processes grow
  // by next to nothing meanwhile (the whole 20000 x 20000 PNG, decoded by
  // the browser, took it from 1.2 to 4.3 GB).
  const memoryBefore = browserMemory(browser);
  let memoryPeak = memoryBefore;
  const sampler = setInterval(() => { memoryPeak = Math.max(memoryPeak, browserMemory(browser)); }, 20);
  for (const picture of OVERSIZED) {
    const started = Date.now();
    await (await page.$('#picture')).uploadFile(picture.file);
    await page.waitForFunction((name) => document.getElementById('status').textContent.startsWith('Cannot show ' + name),
                               { timeout: 30000 }, picture.name);
    const said = await statusOf(page);
    check(said.includes(picture.refusal) && said.includes('goes on'),
          `${picture.name} is refused from its header (${Date.now() - started} ms): "${said}"`);
  }
  clearInterval(sampler);
  const grew = (memoryPeak - memoryBefore) / 2 ** 20;
  check(grew < 200, `meanwhile the browser's memory grows by ${grew.toFixed(0)} MB at most ` +
        `(from ${(memoryBefore / 2 ** 20).toFixed(0)} MB)`);
  await page.close();

  // In a browser where black filled behind the frame leaves it showing the
  // page through (here: a fill that draws nothing), SDL's own loop makes the
  // canvas opaque, and the frame is as exact.
  {
    const unfilled = await browser.newPage();
    await openHeld(unfilled, () => { CanvasRenderingContext2D.prototype.fillRect = () => {}; });
    for (const source of ['canvas', 'screenshot'])
      await checkFrame(unfilled, source, 'frame.png', `the native frame ${HELD_FRAME} where the fill draws nothing`);
    await unfilled.close();
  }

  // The page on a phone (touch, no keys) and on a desktop (a mouse and
  // keys), one at a time: the hints for each, a visible edge round the
  // canvas, and full screen from a tap on it, or from f.
  const DEVICES = [
    ['a phone', 'touch', 'desktop', { viewport: { width: 390, height: 844, deviceScaleFactor: 2,
                                                  isMobile: true, hasTouch: true },
                                      userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile' }],
    ['a desktop', 'desktop', 'touch', { viewport: { width: 1024, height: 900 }, userAgent: '' }],
  ];
  const fullScreen = async (tab, on) => {
    await tab.waitForFunction((on) => (document.fullscreenElement !== null) === on, { timeout: 5000 }, on)
      .catch(() => {});
    return tab.evaluate(() => document.fullscreenElement?.id || '');
  };
  for (const [device, shows, hides, emulation] of DEVICES) {
    const tab = await browser.newPage();
    await tab.emulate(emulation);
    await tab.goto(`${origin}/qev_demo.html`);
    await tab.waitForFunction(() => document.getElementById('status').textContent.startsWith('Showing'),
                              { timeout: 60000 });
    const hints = await tab.evaluate(() => document.getElementById('hints').innerText);
    const shown = (which) => tab.evaluate((which) => [...document.querySelectorAll('.' + which)]
      .every((e) => e.getClientRects().length > 0), which);
    const touchWords = /tap for full screen/i.test(hints) && /choose a picture/i.test(hints);
    const desktopWords = /drop a picture/i.test(hints) && /press f/i.test(hints);
    check(await shown(shows) && !(await shown(hides)) &&
          (shows === 'touch' ? touchWords && !desktopWords : desktopWords && !touchWords),
          `on ${device} the hints fit: "${hints}"`);
    if (shows === 'touch') await tab.screenshot({ path: screenshot.replace(/\.png$/, '-phone.png') });
    check(await edgeShows(tab), `on ${device} the canvas has a visible edge`);
    if (shows === 'touch') {
      await tab.tap('#canvas');
      check(await fullScreen(tab, true) === 'stage', 'a tap on the canvas shows it full screen');
      await tab.tap('#canvas');
      check(await fullScreen(tab, false) === '', 'and a second tap ends it');
    } else {
      await tab.keyboard.press('f');
      check(await fullScreen(tab, true) === 'stage', 'on a desktop f shows the canvas full screen');
    }
    await tab.close();
  }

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
  await closeAll(browser, server, work);
}
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
