// The browser build measured by driving headless Chromium (see README.md beside this file):
// the download, the time from opening the page to the main menu, and a driving frame of
// Level1 beside the desktop player's. Anything it cannot measure fails the whole run.
//   node bench/web/web_bench.mjs SITE_DIR DESKTOP_KERBSIDE [--start-only] [--runs N]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { Browser, kPhone, sleep } from '../../tests/web/cdp.mjs';
import { centreOf, prefOf, serve, tapObject, waitForScene } from '../../tests/web/site.mjs';

const kDownloadGoalBytes = 8e6;  // wasm + data, each gzip -9
const kMenuGoalMs = 3000;        // opening the page to the main menu, terms accepted, no splash wait
const kMenuRuns = 3;             // cold starts; the median is the figure (default of --runs)
const kWarmUpFrames = 120;       // frames under way before the frame is measured
const kMeasuredFrames = 300;
const kDesktopFrames = [120, 420]; // two run lengths: the difference is frames alone, no start-up
// Both players draw the same pixels: the phone's CSS size at a pixel ratio of 1.
const kBenchDevice = { ...kPhone, deviceScaleFactor: 1 };

class BenchFailure extends Error {}
const fail = (why) => { throw new BenchFailure(why); };
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = (bytes) => (bytes / 1e6).toFixed(2);
const row = (what, figure, goal = '') => console.log(`${what.padEnd(44)} ${figure.padEnd(30)} ${goal}`);
const verdict = (ok) => (ok ? 'within the goal' : 'OVER THE GOAL');

function download(site) {
  let total = 0;
  for (const name of ['kerbside.wasm', 'kerbside.data']) {
    let raw;
    try { raw = readFileSync(join(site, name)); } catch { fail(`${site} has no ${name}`); }
    const zipped = gzipSync(raw, { level: 9 }).length;
    total += zipped;
    row(`download: ${name}`, `${mb(raw.length)} MB, gzip -9 ${mb(zipped)} MB`);
  }
  row('download: wasm + data, gzip -9', `${mb(total)} MB`, `goal < ${mb(kDownloadGoalBytes)} MB: ${verdict(total < kDownloadGoalBytes)}`);
}

// Stamps, in the page's own clock (ms since the navigation began), its first frame and the
// main menu's: the driver's polling adds nothing to the figure.
const kStamps = `(() => {
  const stamps = window.__kerbStamps = {};
  const look = () => {
    const k = window.kerbside;
    if (k?.ready && stamps.ready === undefined) stamps.ready = performance.now();
    if (k?.scene === 'MainMenu') { stamps.menu = performance.now(); return; }
    setTimeout(look, 2);
  };
  look();
})();`;

// Where the start goes, from the page's own clock: the downloads (Resource Timing) and the
// stamps pre.js and web_main.cpp leave ("kerb:" marks), each as ms since the navigation began.
const kStages = [
  ['kerbside.js fetched', 'res:kerbside.js'],
  ['kerbside.data fetched', 'res:kerbside.data'],
  ['kerbside.wasm fetched', 'res:kerbside.wasm'],
  ['the script runs', 'kerb:script'],
  ['save read from IndexedDB', 'kerb:saveRead'],
  ['wasm compiled, data in (preRun)', 'kerb:preRun'],
  ['main begins', 'kerb:main'],
  ['content read (prepare_game)', 'kerb:prepared'],
  ['player open (window, GL, UI)', 'kerb:window'],
  ['first scene started', 'kerb:started'],
  ['first frame drawn', 'kerb:frame1'],
  ['Splash', 'kerb:scene:Splash'],
  ['MainMenu', 'kerb:scene:MainMenu'],
];
const kStagesRead = `(() => {
  const t = {};
  for (const e of performance.getEntriesByType('resource')) t['res:' + e.name.split('/').pop()] = e.responseEnd;
  for (const e of performance.getEntriesByType('mark')) if (e.name.startsWith('kerb:')) t[e.name] = e.startTime;
  return t;
})()`;

async function timeToMenu(browser, url, runs) {
  // The browser as a player has it, already running: its GPU process up and WebGL 2 ready
  // (the first context of a fresh Chromium takes seconds, which no page pays later).
  const warm = await browser.newPage({ isolated: true, device: kBenchDevice });
  await warm.goto('about:blank');
  if (!(await warm.evaluate("!!document.createElement('canvas').getContext('webgl2')"))) fail('this Chromium has no WebGL 2');
  await warm.close();

  const times = [];
  const stages = [];
  let wire = 0;
  for (let run = 0; run < runs; ++run) {
    // A context of its own: nothing cached, nothing saved, as a first visit.
    const page = await browser.newPage({ isolated: true, device: kBenchDevice });
    try {
      let bytes = 0;
      const stop = page.onEvent('Network.loadingFinished', (p) => { bytes += p.encodedDataLength; });
      await page.cdp('Network.enable');
      await page.addInitScript(kStamps);
      await page.goto(url + '?accepted=1&nosplashwait=1', { timeoutMs: 60000 });
      const stamps = await page.waitFor('window.__kerbStamps?.menu !== undefined && window.__kerbStamps',
        { what: 'the main menu', timeoutMs: 60000, everyMs: 20 });
      stop();
      times.push(stamps.menu);
      stages.push(await page.evaluate(kStagesRead));
      wire = bytes;
      row(`to the main menu, cold start ${run + 1}`, `${stamps.menu.toFixed(0)} ms (first frame ${stamps.ready?.toFixed(0)} ms)`);
    } finally {
      await page.close();
    }
  }
  for (const [what, key] of kStages) {
    const at = stages.map((t) => t[key]).filter((v) => v !== undefined);
    if (at.length) row(`  start: ${what}`, `at ${median(at).toFixed(0)} ms`, `median of ${at.length}`);
  }
  row('download: over the wire (the served site)', `${mb(wire)} MB`);
  const ms = median(times);
  row(`to the main menu, median of ${runs}`, `${ms.toFixed(0)} ms`, `goal < ${kMenuGoalMs} ms: ${verdict(ms < kMenuGoalMs)}`);
}

async function browserFrame(browser, url) {
  const page = await browser.newPage({ isolated: true, device: kBenchDevice });
  try {
    await page.goto(url + '?scene=Level1&accepted=1', { timeoutMs: 60000 });
    await waitForScene(page, 'Level1', 60000);
    await tapObject(page, '/Dialogs/ObjectivePanel/Window/OkButton');
    const go = await centreOf(page, '/HUD/Accelerate');
    await page.touchDown(1, go.x, go.y);
    const start = await page.evaluate('kerbside.frames');
    await page.waitFor(`kerbside.frames >= ${start + kWarmUpFrames}`, { what: 'warm-up frames', timeoutMs: 60000 });
    const speed = Number(await prefOf(page, 'BusSpeed'));
    if (!(speed > 1)) fail(`the bus does not drive with GO held (BusSpeed ${speed})`);
    await page.evaluate(`kerbside.frameStats(); window.__kerbGaps = []; window.__kerbLast = performance.now();
      requestAnimationFrame(function gap(now) {
        __kerbGaps.push(now - __kerbLast); __kerbLast = now; requestAnimationFrame(gap);
      }); 1`); // from here on
    const t0 = await page.evaluate('[kerbside.frames, performance.now()]');
    await page.waitFor(`kerbside.frames >= ${t0[0] + kMeasuredFrames}`, { what: 'the measured frames', timeoutMs: 120000, everyMs: 20 });
    const [stats, t1, gaps] = await page.evaluate('[kerbside.frameStats(), [kerbside.frames, performance.now()], __kerbGaps.slice(1)]');
    await page.touchUp(1);
    if (!(stats.count >= kMeasuredFrames)) fail(`frameStats() counted ${stats.count} frames of ${kMeasuredFrames}`);
    const interval = (t1[1] - t0[1]) / (t1[0] - t0[0]);
    row('Level1 in the browser: frame function', `mean ${stats.meanMs.toFixed(2)} ms, p95 ${stats.p95Ms.toFixed(2)} ms`, `over ${stats.count} frames`);
    row('Level1 in the browser: whole frame', `${interval.toFixed(2)} ms (${(1000 / interval).toFixed(0)} fps)`,
      interval < 20 ? 'frame to frame: at the 60 Hz cap, the frame itself is quicker' : 'frame to frame');
    const sorted = [...gaps].sort((a, b) => a - b);
    const long = gaps.filter((g) => g > 4 * median(gaps));
    row('Level1 in the browser: frame to frame', `median ${median(gaps).toFixed(1)} ms, longest ${sorted.at(-1).toFixed(0)} ms`,
      `${long.length} frames over 4 x the median, ${long.reduce((a, b) => a + b, 0).toFixed(0)} ms in all`);
    return { frameFunction: stats.meanMs, whole: interval, medianGap: median(gaps) };
  } finally {
    await page.close();
  }
}

function desktopFrame(kerbside) {
  try { statSync(kerbside); } catch { fail(`no desktop player at ${kerbside} (build it: cmake --build BUILD --target kerbside)`); }
  const scratch = mkdtempSync(join(tmpdir(), 'kerb-web-bench-'));
  const shot = join(scratch, 'last.png');
  const wall = kDesktopFrames.map((frames) => {
    const t0 = process.hrtime.bigint();
    // --screenshot draws offscreen with no display (software OpenGL); the one picture at the
    // end costs both lengths the same.
    const run = spawnSync(kerbside, ['--scene', 'Level1', '--autopilot', '--frames', String(frames),
      '--width', String(kBenchDevice.width), '--height', String(kBenchDevice.height), '--screenshot', shot],
    { env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8', timeout: 180000 });
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    if (run.status !== 0) fail(`the desktop player failed (${run.status ?? run.signal}): ${(run.stderr || '').trim().slice(-500)}`);
    return ms;
  });
  rmSync(scratch, { recursive: true, force: true });
  const perFrame = (wall[1] - wall[0]) / (kDesktopFrames[1] - kDesktopFrames[0]);
  if (!(perFrame > 0)) fail(`the desktop's runs do not grow with their length (${wall.map((w) => w.toFixed(0)).join(' ms, ')} ms)`);
  row('Level1 on the desktop (software GL): frame', `${perFrame.toFixed(2)} ms (${(1000 / perFrame).toFixed(0)} fps)`,
    `(${kDesktopFrames[1]} - ${kDesktopFrames[0]} frames of --autopilot)`);
  return perFrame;
}

async function main() {
  const [site, kerbside, ...rest] = process.argv.slice(2);
  const usage = 'usage: web_bench.mjs SITE_DIR DESKTOP_KERBSIDE [--start-only] [--runs N]';
  if (!site || !kerbside) fail(usage);
  let startOnly = false;
  let runs = kMenuRuns;
  for (let i = 0; i < rest.length; ++i) {
    if (rest[i] === '--start-only') startOnly = true;
    else if (rest[i] === '--runs' && /^[1-9][0-9]*$/.test(rest[i + 1] ?? '')) runs = Number(rest[++i]);
    else fail(usage);
  }
  console.log(`web bench: ${site}, ${kBenchDevice.width} x ${kBenchDevice.height} px, pinned to cores ${process.env.KERB_BENCH_CORES ?? '(any)'}`);
  download(site);
  const server = await serve(site);
  let browser;
  try {
    // The start as a player's browser runs it, at the display's rate...
    browser = await Browser.launch();
    await timeToMenu(browser, server.url, runs);
    await browser.close();
    browser = null;
    if (startOnly) return;
    // ...and the frames in the same browser as a player's. Uncapped (no frame rate limit, no
    // vsync) the page runs ahead of SwiftShader's GPU process until the command buffer fills,
    // then waits seconds for the backlog: stalls a player's browser never has.
    browser = await Browser.launch();
    const web = await browserFrame(browser, server.url);
    await browser.close();
    browser = null;
    const desktop = desktopFrame(kerbside);
    row('Level1, browser / desktop: whole frame', `${(web.whole / desktop).toFixed(2)} x`, 'means over the frames measured');
    row('Level1, browser / desktop: typical frame', `${(web.medianGap / desktop).toFixed(2)} x`, "the browser's median frame, stalls left out");
    row('Level1, browser frame function / desktop frame', `${(web.frameFunction / desktop).toFixed(2)} x`);
  } finally {
    await browser?.close();
    server.stop();
  }
}

main().catch((e) => {
  console.error(`web bench: FAILED: ${e instanceof BenchFailure ? e.message : e.stack}`);
  process.exit(1);
});
