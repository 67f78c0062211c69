// The browser build played as on a phone: headless Chromium with a landscape phone's viewport
// and touch, the game's page served on 127.0.0.1. One browser for the whole run.
//   KERB_WEB_SITE  the site folder (index.html, kerbside.js, kerbside.wasm, kerbside.data)
//   KERB_WEB_SHOTS where to write the screenshots (none when unset)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { Browser, kPhone, sleep } from './cdp.mjs';
import { centreOf, openGame, prefOf, serve, tapObject, waitForScene } from './site.mjs';

const site = process.env.KERB_WEB_SITE;
const shots = process.env.KERB_WEB_SHOTS;
if (!site) throw new Error('KERB_WEB_SITE names no site folder');
if (shots) mkdirSync(shots, { recursive: true });

let server;
let browser;

before(async () => {
  server = await serve(site);
  browser = await Browser.launch();
});

after(async () => {
  await browser?.close();
  server?.stop();
});

/// Runs `body(page)` in a phone's tab, closed afterwards so that no two copies of the game
/// write the same storage. The tabs share the browser's profile (its cache spares each test a
/// download and compile), unless `firstRun` asks for a profile never used.
async function onPhone(body, { firstRun = false } = {}) {
  const page = await browser.newPage({ isolated: firstRun });
  try {
    await body(page);
  } finally {
    await page.close();
  }
}

async function shoot(page, name) {
  if (shots) await page.screenshot(join(shots, name));
}

function assertNoUncaught(page) {
  const uncaught = page.errors.filter((e) => e.startsWith('uncaught'));
  assert.deepEqual(uncaught, [], `the page threw:\n${uncaught.join('\n')}\nits console:\n${page.console.slice(-20).join('\n')}`);
}

/// Taps a key as quickly as the driver can: down and up again well within one of the game's
/// frames (a few per second on this machine), which must still count as one press.
async function tapKey(page, key, code, keyCode) {
  await page.key(true, key, code, keyCode);
  await page.key(false, key, code, keyCode);
}

/// The canvas is the whole screen of `device`, drawn at its pixel ratio.
async function assertCanvasFills(page, device) {
  const canvas = await page.evaluate(`(() => {
    const c = document.querySelector('canvas'); const r = c?.getBoundingClientRect();
    return c && { x: r.x, y: r.y, w: r.width, h: r.height, pw: c.width, ph: c.height };
  })()`);
  assert.ok(canvas, 'the page has no canvas');
  assert.deepEqual({ x: canvas.x, y: canvas.y, w: canvas.w, h: canvas.h },
    { x: 0, y: 0, w: device.width, h: device.height }, 'the canvas does not fill the screen');
  assert.deepEqual({ pw: canvas.pw, ph: canvas.ph },
    { pw: device.width * device.deviceScaleFactor, ph: device.height * device.deviceScaleFactor },
    'the canvas is not drawn at the device pixel ratio');
}

const accepted = '?accepted=1&nosplashwait=1';
// A test that hangs fails on its own instead of holding up the whole test command.
const limit = { timeout: 120000 };
const kSpeedKey = 'BusSpeed';
const speedOf = async (page) => Number(await prefOf(page, kSpeedKey));

test('the first run: the page fills the phone screen and follows its size, and the terms accepted by touch lead to the main menu', limit, () => onPhone(async (page) => {
  await openGame(page, server.url, '?nosplashwait=1');
  const frames = await page.evaluate('kerbside.frames');
  await page.waitFor(`kerbside.frames > ${frames + 5}`, { what: 'frames after the first', timeoutMs: 5000 });

  await assertCanvasFills(page, kPhone);
  assert.doesNotMatch(await page.evaluate('document.body.innerText'), /webgl/i, 'a WebGL message shows though WebGL 2 works');
  const icon = await page.evaluate(`fetch(document.querySelector('link[rel=icon]')?.href ?? 'favicon.ico')
    .then((r) => [r.status, r.headers.get('content-type')])`);
  assert.deepEqual(icon, [200, 'image/png'], 'the page has no icon of its own');

  // A first run shows the terms; nothing goes on until they are accepted.
  await waitForScene(page, 'AdService');
  await tapObject(page, '/TermsOfServiceDialog/Window/AcceptButton');
  await waitForScene(page, 'MainMenu');
  await centreOf(page, '/Canvas/MainMenuPanel/Play');
  await sleep(300); // the menu's first pictures in, for the screenshot
  await shoot(page, 'main_menu.png');
  assert.equal(await prefOf(page, 'GDPR_Terms'), '2', 'the accepted terms are not saved');

  // Another phone's screen, as after a turn or a resize: the canvas follows.
  const other = { width: 740, height: 360, deviceScaleFactor: 3, mobile: true };
  await page.cdp('Emulation.setDeviceMetricsOverride', { ...other, screenOrientation: { type: 'landscapePrimary', angle: 90 } });
  await page.waitFor(`document.querySelector('canvas').width === ${other.width * other.deviceScaleFactor}`,
    { what: 'the canvas to follow the new screen size', timeoutMs: 5000 });
  await assertCanvasFills(page, other);
  const play = await centreOf(page, '/Canvas/MainMenuPanel/Play');
  assert.ok(play.x < other.width && play.y < other.height, `the menu was not laid out again: Play at ${play.x}, ${play.y}`);
  assertNoUncaught(page);
}), { firstRun: true });

test('a level started from the menus by touch drives with one finger on GO while another steers', limit, () => onPhone(async (page) => {
  await openGame(page, server.url, accepted);
  await waitForScene(page, 'MainMenu');
  await tapObject(page, '/Canvas/MainMenuPanel/Play');
  await tapObject(page, '/GaragePanel/Canvas/Next');
  await tapObject(page, '/Canvas/LevelPanel/Grid/Level1');
  await waitForScene(page, 'Level1');
  await tapObject(page, '/Dialogs/ObjectivePanel/Window/OkButton');

  const go = await centreOf(page, '/HUD/Accelerate');
  const right = await centreOf(page, '/HUD/Right');
  await page.touchDown(1, go.x, go.y);
  await page.waitFor(`Number(kerbside.pref('${kSpeedKey}')) > 2`, { what: 'the bus under way with GO held', timeoutMs: 8000 });

  // A second finger landing must not lift the first: the bus keeps gaining speed.
  const before = await speedOf(page);
  await page.touchDown(2, right.x, right.y);
  await sleep(600);
  const steering = await speedOf(page);
  assert.ok(steering > before, `the bus lost speed (${before} -> ${steering} m/s) when a second finger steered`);
  await shoot(page, 'level1_driving.png');

  // Lifting the steering finger leaves GO held.
  await page.touchUp(2);
  await sleep(500);
  const after = await speedOf(page);
  assert.ok(after > steering, `the bus stopped gaining speed (${steering} -> ${after} m/s) when the other finger lifted`);
  await page.touchUp(1);
  assertNoUncaught(page);
}));

test('settings changed by touch survive a reload, the last change of several included', limit, () => onPhone(async (page) => {
  await openGame(page, server.url, accepted);
  const openSound = async () => {
    await waitForScene(page, 'MainMenu');
    await tapObject(page, '/Canvas/MainMenuPanel/SoundButton');
  };
  const tapMute = async () => {
    const was = await prefOf(page, 'SoundMuted');
    const stored = await page.evaluate('kerbside.savesStored');
    await tapObject(page, '/Canvas/SoundDialog/Window/Sound/Mute');
    const now = await page.waitFor(`(() => { const v = kerbside.pref('SoundMuted'); return v !== ${JSON.stringify(was)} && v; })()`,
      { what: 'the mute switch to change SoundMuted', timeoutMs: 3000 });
    // A reload on the heels of a change may rightly keep the save before it: wait for this
    // one to reach storage (the page counts them), or a while where it does not say.
    if (typeof stored === 'number') {
      await page.waitFor(`kerbside.savesStored > ${stored}`, { what: 'the save to reach storage', timeoutMs: 5000 });
    } else {
      await sleep(1000);
    }
    return now;
  };
  const reloaded = async () => {
    await page.reload();
    await page.waitFor('window.kerbside?.ready === true', { what: 'the first frame after the reload', timeoutMs: 30000 });
    await waitForScene(page, 'MainMenu');
    return prefOf(page, 'SoundMuted');
  };

  await openSound();
  const first = await tapMute();
  assert.equal(await reloaded(), first, 'the mute switch was not kept over a reload');
  // Each later save must reach storage too, not only the first of a page's life.
  await openSound();
  const second = await tapMute();
  const third = await tapMute();
  assert.notEqual(second, third);
  assert.equal(await reloaded(), third, `the last of two changes was not kept over a reload (${second} then ${third})`);
  assertNoUncaught(page);
}));

test("the phone's back key, as Escape or the browser's back gesture, opens the exit dialog, each time", limit, () => onPhone(async (page) => {
  await openGame(page, server.url, accepted);
  await waitForScene(page, 'MainMenu');
  await centreOf(page, '/Canvas/MainMenuPanel/Play');
  // The entry pushed as the page opened may be skipped by Chrome's back gesture; the first key
  // or touch pushes one more, and only the first.
  const entries = await page.evaluate('history.length');
  const backs = [
    ['Escape', () => tapKey(page, 'Escape', 'Escape', 27)],
    ['Escape again', () => tapKey(page, 'Escape', 'Escape', 27)],
    ['the back gesture', () => page.back()],
    // Again: the page must keep a history entry to come back to, or the next gesture leaves the game.
    ['the back gesture once more', () => page.back()],
  ];
  for (const [what, press] of backs) {
    await press();
    await tapObject(page, '/Canvas/ExitDialog/Window/No').catch((e) => {
      throw new Error(`${what} did not open the exit dialog: ${e.message}`);
    });
    await page.waitFor(`kerbside.rect('/Canvas/ExitDialog/Window/No') === null`, { what: `No to close the exit dialog after ${what}`, timeoutMs: 3000 });
    assert.equal(await page.evaluate('kerbside.scene'), 'MainMenu', `${what} left the main menu`);
    assert.equal(new URL(await page.evaluate('location.href')).origin, new URL(server.url).origin, `${what} left the page`);
    assert.equal(await page.evaluate('history.length'), entries + 1, `the page's history entries after ${what}`);
  }
  assertNoUncaught(page);
}));

test('the sound starts with the first touch, not before it', limit, () => onPhone(async (page) => {
  await openGame(page, server.url, accepted);
  await waitForScene(page, 'MainMenu');
  const state = "Module.SDL2?.audioContext?.state ?? 'none'";
  assert.notEqual(await page.evaluate(state), 'running', 'the sound runs before the player has touched the page');
  // The title, where a touch presses nothing.
  await page.tap(150, 40);
  await page.waitFor(`${state} === 'running'`, { what: 'the sound running after the first touch', timeoutMs: 5000 });
  assertNoUncaught(page);
}, { firstRun: true }));

test('a lost WebGL context is said in plain words with a reload, after which the game plays again', limit, () => onPhone(async (page) => {
  await openGame(page, server.url, accepted);
  await waitForScene(page, 'MainMenu');
  // As a GPU reset would: the game's own context goes.
  await page.evaluate(`window.kerbBeforeReload = true;
    Module.canvas.getContext('webgl2').getExtension('WEBGL_lose_context').loseContext(); 1`);
  const reload = await page.waitFor(`(() => {
      const b = [...document.querySelectorAll('#messages button')].find((b) => /reload/i.test(b.textContent));
      const r = b?.getBoundingClientRect();
      return r && r.width > 0 ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null; })()`,
    { what: 'a Reload button on the page', timeoutMs: 5000 });
  assert.match(await page.evaluate("document.getElementById('messages').innerText"), /WebGL context was lost/);
  await shoot(page, 'context_lost.png');
  await page.tap(reload.x, reload.y);
  await page.waitFor('window.kerbBeforeReload === undefined && window.kerbside?.scene === "MainMenu"',
    { what: 'the game in its main menu again after the reload', timeoutMs: 30000 });
  assert.equal(await page.evaluate("document.getElementById('messages').hidden"), true, 'the reloaded page still shows a message');
  assertNoUncaught(page);
}));

test('without WebGL 2 the page says so in plain words instead of the game', limit, () => onPhone(async (page) => {
  // As a browser without WebGL 2 would: the context cannot be had.
  await page.addInitScript(`{
    const real = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === 'webgl2' ? null : real.call(this, kind, ...rest);
    };
  }`);
  await page.goto(server.url + accepted);
  // What the player sees: a line of the page's text that names WebGL.
  const shown = await page.waitFor(
    `document.body.innerText.split('\\n').map((l) => l.trim()).find((l) => /webgl/i.test(l)) ?? null`,
    { what: 'a message about WebGL 2 shown on the page', timeoutMs: 20000 });
  assert.match(shown, /webgl ?2/i);
  const messages = await page.evaluate('window.kerbside?.messages ?? null');
  if (messages) assert.ok(messages.some((m) => shown.includes(m) || m.includes(shown)), `kerbside.messages lacks "${shown}": ${JSON.stringify(messages)}`);
  await shoot(page, 'no_webgl2.png');
  assert.notEqual(await page.evaluate('window.kerbside?.ready'), true, 'the game claims to draw without WebGL 2');
}));
