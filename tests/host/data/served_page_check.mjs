// Opens a template page served by `korvanix serve --html-first` in headless
// Chromium, lets the site's Flash player script (Ruffle) take over the
// plug-in page's <object>/<embed>, and checks that the player loaded the
// movie the page names, with the stage size of the expected movie (a file
// rendered from the same template).
// usage: node served_page_check.mjs URL EXPECTED.swf
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const top = process.env.KORVANIX_SOURCE_DIR || path.resolve(here, '../../..');
const require = createRequire(path.join(top, 'tests/player/package.json'));
const { chromium } = require('playwright-core');
const { stageSize, browserLaunch } = await import(path.join(top, 'tests/player/player.mjs'));

const [url, expectedFile] = process.argv.slice(2);
const { width, height } = stageSize(fs.readFileSync(expectedFile));
const browser = await chromium.launch(browserLaunch());
let loaded = null;
const errors = [];
let movieRequests = 0;
try {
  const context = await browser.newContext({ viewport: { width: 400, height: 300 } });
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.RufflePlayer = window.RufflePlayer || {};
    window.RufflePlayer.config = { logLevel: 'info', autoplay: 'on', unmuteOverlay: 'hidden',
      splashScreen: false, contextMenu: 'off', warnOnUnsupportedContent: false, openUrlMode: 'deny' };
  });
  page.on('request', r => { if (r.url().includes('_media')) movieRequests++; });
  page.on('console', msg => {
    const t = msg.text().replace(/%c/g, '');
    const m = t.match(/Loaded SWF version (\d+), resolution (\d+)x(\d+) @ ([\d.]+) FPS/);
    if (m) loaded = { version: +m[1], width: +m[2], height: +m[3], fps: +m[4] };
    else if (/^\s*ERROR/.test(t) || /panicked/.test(t)) errors.push(t.slice(0, 300));
  });
  page.on('pageerror', e => errors.push('pageerror: ' + String(e).slice(0, 300)));
  await page.goto(url);
  for (let t = 0; t < 45000 && !loaded && !errors.length; t += 100) await page.waitForTimeout(100);
  await page.waitForTimeout(300);
} finally {
  await browser.close();
}
const problems = [];
if (!movieRequests) problems.push('the page never asked for its movie');
if (!loaded) problems.push('the player did not load the movie');
else {
  if (loaded.width !== width || loaded.height !== height) {
    problems.push(`stage ${loaded.width}x${loaded.height}, expected ${width}x${height}`);
  }
}
if (errors.length) problems.push('player errors: ' + errors.join(' | '));
if (problems.length) {
  console.log('FAIL ' + problems.join('; '));
  process.exit(1);
}
console.log(`ok   player loaded SWF ${loaded.version}, ${loaded.width}x${loaded.height} @ ${loaded.fps} FPS`);
