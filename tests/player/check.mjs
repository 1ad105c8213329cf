// Plays every case of a manifest and checks what the player reports.
// usage: node check.mjs MANIFEST.json
// The manifest is a list of cases:
//   { "name", "swf" (path, relative to the manifest), "width", "height", "fps", "version",
//     "pixels": {"x,y": "rrggbb"}, "traces": ["line", ...], "ms",
//     "tracesStart": ["line", ...] (the first traces, for a movie that goes on tracing),
//     "refusedWarnings": "pattern" (a player warning matching it, case-insensitive, fails the case) }
// Colours match within a small tolerance (anti-aliasing and colour conversion in the player).
// A case that fails is tried again with waits twice and four times as long (see player.mjs for
// KORVANIX_PLAYER_TIMEOUT_SCALE); when it still fails, the message tells a fault of the harness (the
// browser failed or did not end a step in its time) from a wrong movie.
import fs from 'node:fs';
import path from 'node:path';
import { withPlayer, timeoutScale } from './player.mjs';

const manifestPath = process.argv[2];
const cases = JSON.parse(fs.readFileSync(manifestPath, 'utf8'));
const dir = path.dirname(manifestPath);

function near(got, want) {
  if (!/^[0-9a-f]{6}$/.test(got || '')) return false;
  for (let i = 0; i < 6; i += 2) {
    if (Math.abs(parseInt(got.slice(i, i + 2), 16) - parseInt(want.slice(i, i + 2), 16)) > 8) return false;
  }
  return true;
}

function problems(c, out) {
  const p = [];
  if (!out.loaded) p.push(`the player did not say it loaded the movie within ${out.loadWaitMs / 1000} s`);
  if (out.errors.length) p.push('player errors: ' + out.errors.join(' | '));
  if (out.loaded) {
    for (const k of ['width', 'height', 'fps', 'version']) {
      if (c[k] !== undefined && out.loaded[k] !== c[k]) p.push(`${k} ${out.loaded[k]}, expected ${c[k]}`);
    }
  }
  for (const [pt, want] of Object.entries(c.pixels || {})) {
    if (!near(out.pixels[pt], want)) p.push(`pixel ${pt} is ${out.pixels[pt]}, expected ${want}`);
  }
  if (c.refusedWarnings) {
    const refused = new RegExp(c.refusedWarnings, 'i');
    for (const w of out.warnings) if (refused.test(w)) p.push('player warning: ' + w);
  }
  if (c.traces && JSON.stringify(out.traces) !== JSON.stringify(c.traces)) {
    p.push(`traces ${JSON.stringify(out.traces)}, expected ${JSON.stringify(c.traces)}`);
  }
  if (c.tracesStart && JSON.stringify(out.traces.slice(0, c.tracesStart.length)) !== JSON.stringify(c.tracesStart)) {
    p.push(`traces ${JSON.stringify(out.traces)}, expected to begin ${JSON.stringify(c.tracesStart)}`);
  }
  return p;
}

// The waits of the three tries, as multiples of the base times.
const patiences = [1, 2, 4];

let passed = 0, failed = 0;
try {
  await withPlayer(async play => {
    for (const c of cases) {
      const swf = fs.readFileSync(path.resolve(dir, c.swf));
      // On a loaded machine the player sometimes misses its start (no load line within its wait,
      // or a stage not drawn yet): a case counts as failed only when it fails three times in a
      // row, each time with longer waits. Within a play, the picture is taken again until the
      // expected pixels show (bitmaps can draw late).
      const wanted = Object.entries(c.pixels || {});
      const settled = pixels => wanted.every(([pt, want]) => near(pixels[pt], want));
      let p = [], harness = null, tried = 0;
      for (const patience of patiences) {
        const out = await play(swf, { ms: c.ms || 800, pixels: Object.keys(c.pixels || {}), settled, patience });
        tried++;
        harness = out.harness;
        p = harness ? [] : problems(c, out);
        if (!harness && !p.length) break;
      }
      const tries = `${patiences.length} tries, waits up to ${patiences[patiences.length - 1] * timeoutScale} times the base`;
      if (harness) {
        failed++;
        console.log(`FAIL ${c.name}: harness error, not a fault of the movie: ${harness} (${tries};` +
          ' KORVANIX_PLAYER_TIMEOUT_SCALE scales them)');
      } else if (p.length) {
        failed++;
        console.log(`FAIL ${c.name}: wrong movie: ${p.join('; ')} (${tries})`);
      } else {
        passed++;
        console.log(`ok   ${c.name}${tried > 1 ? ` (on try ${tried}, with waits ${patiences[tried - 1]} times as long)` : ''}`);
      }
    }
  });
} catch (e) {
  console.log(`FAIL harness error, not a fault of a movie: ${String((e && e.message) || e)}`);
  process.exit(1);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
