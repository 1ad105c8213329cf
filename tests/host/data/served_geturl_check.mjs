// Opens a template page served by `korvanix serve --html-first` in headless
// Chromium with the site's Flash player script (Ruffle). The page's movie
// sends its variables to another page with getURL(PAGE, "_self", "GET") on
// its first frame; the check follows the browser to that page and passes
// when the server answered the request exactly as the player formed it with
// 200 and a body holding WANTED (the sent variable, as the page writes it).
// usage: node served_geturl_check.mjs URL PAGE WANTED
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const top = process.env.KORVANIX_SOURCE_DIR || path.resolve(here, '../../..');
const require = createRequire(path.join(top, 'tests/player/package.json'));
const { chromium } = require('playwright-core');
const { browserLaunch } = await import(path.join(top, 'tests/player/player.mjs'));

const [url, pageName, wanted] = process.argv.slice(2);
const browser = await chromium.launch(browserLaunch());
let landed = null;
const errors = [];
try {
  const context = await browser.newContext({ viewport: { width: 400, height: 300 } });
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.RufflePlayer = window.RufflePlayer || {};
    window.RufflePlayer.config = { logLevel: 'info', autoplay: 'on', unmuteOverlay: 'hidden',
      splashScreen: false, contextMenu: 'off', warnOnUnsupportedContent: false, openUrlMode: 'allow' };
  });
  // The page the movie sends the browser to: asked of the server as the
  // browser asked, its answer kept and shown.
  await page.route(u => new URL(u).pathname.endsWith('/' + pageName), async route => {
    const response = await route.fetch();
    const body = await response.body();
    landed = { url: route.request().url(), status: response.status(), body: body.toString('latin1') };
    await route.fulfill({ response, body });
  });
  page.on('console', msg => {
    const t = msg.text().replace(/%c/g, '');
    if (/^\s*ERROR/.test(t) || /panicked/.test(t)) errors.push(t.slice(0, 300));
  });
  page.on('pageerror', e => errors.push('pageerror: ' + String(e).slice(0, 300)));
  await page.goto(url);
  for (let t = 0; t < 45000 && !landed && !errors.length; t += 100) await page.waitForTimeout(100);
} finally {
  await browser.close();
}
const problems = [];
if (!landed) problems.push(`the movie never sent the browser to ${pageName}`);
else {
  if (landed.status !== 200) problems.push(`${landed.url} answered ${landed.status}: ${landed.body.slice(0, 200)}`);
  else if (!landed.body.includes(wanted)) problems.push(`${landed.url} answered without "${wanted}"`);
}
if (errors.length) problems.push('player errors: ' + errors.join(' | '));
if (problems.length) {
  console.log('FAIL ' + problems.join('; '));
  process.exit(1);
}
console.log(`ok   ${landed.url} answered 200 with "${wanted}"`);
