// Plays SWF movies in Ruffle inside headless Chromium and reports, per movie, what the player saw:
//   { loaded: {version, width, height, fps} | null, traces: [], errors: [], warnings: [], pixels: {"x,y": "rrggbb"} }
// One browser serves every movie of a run; each movie gets a fresh page.
import { chromium } from 'playwright-core';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const ruffleDir = path.join(here, 'node_modules/@ruffle-rs/ruffle');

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
  const browser = await chromium.launch({
    executablePath: process.env.KORVANIX_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--use-gl=swiftshader', '--enable-unsafe-swiftshader'],
  });
  // settled(pixels): optional; while it answers false the picture is taken
  // again, as for an undrawn one (bitmaps can take a while on a busy machine).
  const play = async (swf, { ms = 800, pixels = [], shot, settled } = {}) => {
    let size = { width: 176, height: 208 };
    try { size = stageSize(swf); } catch (e) { /* keep the default size */ }
    current = { swf, page: playerPage(size.width, size.height) };
    const out = { loaded: null, traces: [], errors: [], warnings: [], pixels: {} };
    const ctx = await browser.newContext({ viewport: { width: size.width, height: size.height } });
    try {
      const page = await ctx.newPage();
      page.on('console', msg => takeConsole(out, msg.text()));
      page.on('pageerror', e => out.errors.push('pageerror: ' + String(e).slice(0, 400)));
      await page.goto(base);
      for (let t = 0; t < 15000 && !out.loaded && !out.errors.length; t += 100) await page.waitForTimeout(100);
      await page.waitForTimeout(ms);
      // A loaded movie may not have drawn yet on a busy machine: the page's own
      // grey still shows through. Take the picture again until it has drawn.
      for (let attempt = 0; ; attempt++) {
        const png = await page.screenshot({ path: shot });
        if (pixels.length) out.pixels = await readPixels(page, png, pixels);
        const undrawn = Object.values(out.pixels).some(c => c === '7f7f7f') || (settled && !settled(out.pixels));
        if (!undrawn || attempt >= 20) break;
        await page.waitForTimeout(300);
      }
    } finally {
      await ctx.close();
      current = null;
    }
    return out;
  };
  try {
    return await fn(play);
  } finally {
    await browser.close();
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
