// Plays SWF movies in Ruffle inside headless Chromium and reports, per movie, what the player saw:
//   { loaded: {version, width, height, fps} | null, traces: [], errors: [], warnings: [], pixels: {"x,y": "rrggbb"},
//     loadWaitMs: how long the player was waited for, harness: null | what went wrong in the browser }
// One browser serves every movie of a run; each movie gets a fresh page. A step of the browser that fails or
// does not end in its time is the harness's fault, not the movie's: it is reported in `harness`, and the
// browser is started again for the next movie.
//
// Every wait is a base time times KORVANIX_PLAYER_TIMEOUT_SCALE (default 1; a slow machine may set 3) times
// the play's `patience` (a case tried again is given more).
import { chromium } from 'playwright-core';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const ruffleDir = path.join(here, 'node_modules/@ruffle-rs/ruffle');

export const timeoutScale = (() => {
  const text = process.env.KORVANIX_PLAYER_TIMEOUT_SCALE;
  if (text === undefined || text === '') return 1;
  const value = Number(text);
  if (!Number.isFinite(value) || value <= 0) {
    throw new Error(`KORVANIX_PLAYER_TIMEOUT_SCALE must be a positive number, not "${text}"`);
  }
  return value;
})();

// The base times, in milliseconds. A wait ends as soon as what it waits for is there, so they are
// long: Ruffle takes some 20 s to make its renderer on a machine with a load of 25, and the load line
// comes only then. Only a picture that never settles (a wrong movie) waits out its `draw` time.
const baseWaits = {
  launch: 60000, // the browser's start
  step: 60000, // one step of the browser: a page made, loaded or closed, a picture taken or read
  load: 60000, // the player's line that the movie is loaded
  draw: 10000, // the expected picture, after the movie's own time (bitmaps can draw late)
};

class HarnessError extends Error {}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// The promise's value; a HarnessError when it fails or takes longer than ms.
async function bounded(what, ms, promise) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new HarnessError(`${what} took longer than ${(ms / 1000).toFixed(ms < 10000 ? 1 : 0)} s`)), ms);
  });
  try {
    return await Promise.race([promise, limit]);
  } catch (e) {
    if (e instanceof HarnessError) throw e;
    throw new HarnessError(`${what} failed: ${String((e && e.message) || e).split('\n')[0]}`);
  } finally {
    clearTimeout(timer);
  }
}

// Stage size in pixels from the header rectangle, for sizing the player element.
export function stageSize(swf) {
  let body = swf.subarray(8);
  if (swf[0] === 0x43) body = zlib.inflateSync(body);
  let bit = 0;
  const bits = n => {
    let v = 0;
    for (let i = 0; i < n; i++, bit++) v = v * 2 + ((body[bit >> 3] >> (7 - (bit & 7))) & 1);
    return v;
  };
  const nbits = bits(5);
  const signed = v => (nbits && v >= 2 ** (nbits - 1) ? v - 2 ** nbits : v);
  const xmin = signed(bits(nbits)), xmax = signed(bits(nbits));
  const ymin = signed(bits(nbits)), ymax = signed(bits(nbits));
  return { width: Math.max(1, Math.round((xmax - xmin) / 20)), height: Math.max(1, Math.round((ymax - ymin) / 20)) };
}

function playerPage(width, height) {
  return `<!doctype html><html><body style="margin:0;background:#7f7f7f">
<script src="/ruffle/ruffle.js"></script><script>
window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = { logLevel: 'info', autoplay: 'on', unmuteOverlay: 'hidden', splashScreen: false,
  letterbox: 'off', contextMenu: 'off', warnOnUnsupportedContent: false, showSwfDownload: false,
  openUrlMode: 'deny', allowNetworking: 'none', scale: 'exactfit' };
window.addEventListener('load', () => {
  const player = window.RufflePlayer.newest().createPlayer();
  Object.assign(player.style, { width: '${width}px', height: '${height}px', display: 'block' });
  document.body.appendChild(player);
  player.ruffle().load({ url: '/movie.swf' }).catch(e => console.log('KORVANIX-LOAD-ERROR ' + e));
});
</script></body></html>`;
}

// Classifies one console line of the player.
function takeConsole(out, text) {
  const t = text.replace(/%c/g, '').replace(/\s+(color|background|font-style):.*$/s, '');
  let m;
  if ((m = t.match(/log_adapter\.rs:\d+\s+(.*)$/s))) out.traces.push(m[1]);
  else if ((m = t.match(/Loaded SWF version (\d+), resolution (\d+)x(\d+) @ ([\d.]+) FPS/)))
    out.loaded = { version: +m[1], width: +m[2], height: +m[3], fps: +m[4] };
  else if (/^\s*ERROR/.test(t) || /KORVANIX-LOAD-ERROR|panicked/.test(t)) out.errors.push(t.slice(0, 400));
  else if (/^\s*WARN/.test(t)) out.warnings.push(t.slice(0, 400));
}

async function readPixels(page, png, pixels) {
  return page.evaluate(async ({ b64, pts }) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width; canvas.height = img.height;
    const g = canvas.getContext('2d');
    g.drawImage(img, 0, 0);
    const result = {};
    for (const p of pts) {
      const [x, y] = p.split(',').map(Number);
      const d = g.getImageData(x, y, 1, 1).data;
      result[p] = [d[0], d[1], d[2]].map(v => v.toString(16).padStart(2, '0')).join('');
    }
    return result;
  }, { b64: png.toString('base64'), pts: pixels });
}

// How every check starts headless Chromium: the machine's own build, with
// nothing that reaches out to the network on its own.
export function browserLaunch(extra = {}) {
  return {
    executablePath: process.env.KORVANIX_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--use-gl=swiftshader', '--enable-unsafe-swiftshader'],
    ...extra,
  };
}

export async function withPlayer(fn) {
  let current = null;
  const server = http.createServer((req, res) => {
    if (!current) { res.writeHead(503); return res.end(); }
    if (req.url === '/') { res.writeHead(200, { 'content-type': 'text/html' }); return res.end(current.page); }
    if (req.url === '/movie.swf') {
      res.writeHead(200, { 'content-type': 'application/x-shockwave-flash' });
      return res.end(current.swf);
    }
    if (req.url.startsWith('/ruffle/')) {
      const file = path.join(ruffleDir, path.basename(req.url));
      if (fs.existsSync(file)) {
        res.writeHead(200, { 'content-type': file.endsWith('.wasm') ? 'application/wasm' : 'text/javascript' });
        return res.end(fs.readFileSync(file));
      }
    }
    res.writeHead(404); res.end();
  });
  await new Promise(r => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}/`;
  let browser = null;
  const stopBrowser = async () => {
    const old = browser;
    browser = null;
    if (old) await bounded('closing the browser', baseWaits.step * timeoutScale, old.close()).catch(() => {});
  };
  // settled(pixels): optional; while it answers false the picture is taken
  // again, as for an undrawn one (bitmaps can take a while on a busy machine).
  const play = async (swf, { ms = 800, pixels = [], shot, settled, patience = 1 } = {}) => {
    const wait = name => baseWaits[name] * timeoutScale * patience;
    let size = { width: 176, height: 208 };
    try { size = stageSize(swf); } catch (e) { /* keep the default size */ }
    current = { swf, page: playerPage(size.width, size.height) };
    const out = { loaded: null, traces: [], errors: [], warnings: [], pixels: {}, loadWaitMs: wait('load'),
      harness: null };
    let ctx = null;
    try {
      if (!browser) {
        browser = await bounded('starting the browser', wait('launch'), chromium.launch(browserLaunch({ timeout: wait('launch') })));
      }
      ctx = await bounded('making a browser context', wait('step'),
        browser.newContext({ viewport: { width: size.width, height: size.height } }));
      const page = await bounded('opening a page', wait('step'), ctx.newPage());
      page.setDefaultTimeout(wait('step'));
      page.on('console', msg => takeConsole(out, msg.text()));
      page.on('pageerror', e => out.errors.push('pageerror: ' + String(e).slice(0, 400)));
      await bounded('loading the player page', wait('step'), page.goto(base, { timeout: wait('step') }));
      const loadBy = Date.now() + wait('load');
      while (!out.loaded && !out.errors.length && Date.now() < loadBy) await sleep(100);
      await sleep(ms);
      // A loaded movie may not have drawn yet on a busy machine: the page's own
      // grey still shows through. Take the picture again until it has drawn.
      const drawBy = Date.now() + wait('draw');
      for (;;) {
        const png = await bounded('taking a picture', wait('step'), page.screenshot({ path: shot, timeout: wait('step') }));
        if (pixels.length) out.pixels = await bounded('reading the picture', wait('step'), readPixels(page, png, pixels));
        const undrawn = Object.values(out.pixels).some(c => c === '7f7f7f') || (settled && !settled(out.pixels));
        if (!undrawn || Date.now() >= drawBy) break;
        await sleep(300);
      }
    } catch (e) {
      out.harness = e instanceof HarnessError ? e.message : `the harness failed: ${String((e && e.message) || e)}`;
    } finally {
      current = null;
      if (ctx) {
        try {
          await bounded('closing the page', wait('step'), ctx.close());
        } catch (e) {
          out.harness = out.harness || e.message;
        }
      }
    }
    // A browser that failed once is not trusted with the next movie.
    if (out.harness) await stopBrowser();
    return out;
  };
  try {
    return await fn(play);
  } finally {
    await stopBrowser();
    server.close();
  }
}

// Command line: node player.mjs MOVIE.swf [--ms N] [--pixels "x,y x,y"] [--shot out.png]
if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const opt = (name, dflt) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : dflt; };
  const swf = fs.readFileSync(args[0]);
  const out = await withPlayer(play => play(swf, {
    ms: Number(opt('--ms', '800')),
    pixels: (opt('--pixels', '') || '').split(/\s+/).filter(Boolean),
    shot: opt('--shot'),
  }));
  console.log(JSON.stringify(out));
}
