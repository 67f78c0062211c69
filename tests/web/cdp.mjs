// A small DevTools-protocol client for headless Chromium, spoken over the debugging pipe
// (fds 3 and 4 of the browser), so the page tests need nothing from npm.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/// Chromium's flags for these machines: no display, no GPU, WebGL 2 from SwiftShader.
const kBrowserFlags = [
  '--headless=new',
  '--remote-debugging-pipe',
  '--no-sandbox', // the tests run as root, where Chromium's sandbox refuses to start
  '--no-first-run',
  '--no-default-browser-check',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--mute-audio',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--ignore-gpu-blocklist',
  // A page in the background would otherwise get its timers and frames throttled.
  '--disable-background-timer-throttling',
  '--disable-renderer-backgrounding',
  '--disable-backgrounding-occluded-windows',
];

/// The phone the tests stand in for: a landscape phone, 915 x 412 CSS px, touch on.
export const kPhone = { width: 915, height: 412, deviceScaleFactor: 2, mobile: true };

export class Browser {
  /// Starts Chromium (`executable`, default `chromium`) with `extraFlags`; one per test run.
  static async launch({ executable = process.env.KERB_CHROMIUM || 'chromium', extraFlags = [] } = {}) {
    const profile = mkdtempSync(join(tmpdir(), 'kerb-chromium-'));
    const child = spawn(executable, [...kBrowserFlags, `--user-data-dir=${profile}`, ...extraFlags, 'about:blank'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
    });
    const browser = new Browser(child, profile);
    await browser.#started;
    return browser;
  }

  #child; #profile; #nextId = 1; #pending = new Map(); #listeners = new Set(); #buffer = '';
  #stderr = ''; #started; #exited = null;

  constructor(child, profile) {
    this.#child = child;
    this.#profile = profile;
    child.stderr.on('data', (d) => { this.#stderr = (this.#stderr + d).slice(-4000); });
    child.stdio[4].on('data', (d) => this.#receive(d));
    // Writes to a browser that has died must not kill the test process with EPIPE.
    child.stdio[3].on('error', () => {});
    this.#started = new Promise((resolve, reject) => {
      child.once('error', (e) => reject(new Error(`cannot start Chromium: ${e.message}`)));
      child.once('spawn', resolve);
    }).then(() => this.send('Browser.getVersion'));
    child.once('exit', (code, signal) => {
      this.#exited = `Chromium exited (${signal ?? code})`;
      for (const { reject } of this.#pending.values()) reject(this.#died());
      this.#pending.clear();
    });
  }

  #died() {
    return new Error(`${this.#exited}; its last words:\n${this.#stderr.trim()}`);
  }

  #receive(chunk) {
    this.#buffer += chunk.toString('utf8');
    let end;
    while ((end = this.#buffer.indexOf('\0')) >= 0) {
      const message = JSON.parse(this.#buffer.slice(0, end));
      this.#buffer = this.#buffer.slice(end + 1);
      if (message.id !== undefined) {
        const waiter = this.#pending.get(message.id);
        this.#pending.delete(message.id);
        if (!waiter) continue;
        if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
        else waiter.resolve(message.result);
      } else {
        for (const listener of this.#listeners) listener(message);
      }
    }
  }

  /// Sends one protocol command (to the page of `sessionId` when given) and waits for its result.
  send(method, params = {}, sessionId = undefined) {
    if (this.#exited) return Promise.reject(this.#died());
    const id = this.#nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject, method });
      this.#child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  /// Calls `listener(message)` for every protocol event; returns the function that stops it.
  listen(listener) {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  /// A new tab as a phone (kPhone unless `device` says otherwise), in a profile of its own when
  /// `isolated` (fresh storage: a first run), or in the browser's shared one.
  async newPage({ isolated = false, device = kPhone } = {}) {
    let browserContextId;
    if (isolated) ({ browserContextId } = await this.send('Target.createBrowserContext'));
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank', browserContextId });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId, browserContextId);
    await page.setUp(device);
    return page;
  }

  async close() {
    if (!this.#exited) {
      await this.send('Browser.close').catch(() => {});
      await new Promise((resolve) => {
        const timer = setTimeout(() => { this.#child.kill('SIGKILL'); resolve(); }, 3000);
        this.#child.once('exit', () => { clearTimeout(timer); resolve(); });
        if (this.#exited) { clearTimeout(timer); resolve(); }
      });
    }
    rmSync(this.#profile, { recursive: true, force: true });
  }
}

/// Sleeps `ms` milliseconds.
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class Page {
  #browser; #sessionId; #targetId; #contextId; #stopListening;
  #touches = new Map(); // finger id -> {x, y}: the fingers on the screen now
  #loaded = null;
  #crashed = null;
  #onCrash = null; // rejects once the page has crashed: a crashed page answers nothing
  #crashReject;
  /// Uncaught exceptions and console errors of the page, as text, oldest first.
  errors = [];
  /// Everything the page wrote to its console, as text, oldest first.
  console = [];

  constructor(browser, sessionId, targetId, contextId) {
    this.#browser = browser;
    this.#sessionId = sessionId;
    this.#targetId = targetId;
    this.#contextId = contextId;
    this.#stopListening = browser.listen((m) => this.#event(m));
    this.#onCrash = new Promise((_, reject) => { this.#crashReject = reject; });
    this.#onCrash.catch(() => {});
  }

  #event(message) {
    if (message.sessionId !== this.#sessionId) return;
    const { method, params } = message;
    if (method === 'Page.loadEventFired' && this.#loaded) this.#loaded();
    else if (method === 'Inspector.targetCrashed') {
      this.#crashed = `the page crashed (its console:\n${this.console.slice(-10).join('\n')})`;
      this.#crashReject(new Error(this.#crashed));
      if (this.#loaded) this.#loaded();
    }
    else if (method === 'Runtime.exceptionThrown') {
      const d = params.exceptionDetails;
      this.errors.push(`uncaught: ${d.exception?.description ?? d.text}`);
    } else if (method === 'Runtime.consoleAPICalled') {
      const text = params.args.map((a) => a.value ?? a.description ?? '').join(' ');
      this.console.push(`${params.type}: ${text}`);
      if (params.type === 'error') this.errors.push(`console: ${text}`);
    }
  }

  /// Calls `handler(params)` for each of this page's `method` events; returns the function that stops it.
  onEvent(method, handler) {
    return this.#browser.listen((m) => {
      if (m.sessionId === this.#sessionId && m.method === method) handler(m.params);
    });
  }

  /// Sends a protocol command to this page.
  cdp(method, params = {}) {
    if (this.#crashed) return Promise.reject(new Error(this.#crashed));
    return Promise.race([this.#browser.send(method, params, this.#sessionId), this.#onCrash]);
  }

  async setUp(device) {
    await Promise.all([this.cdp('Page.enable'), this.cdp('Runtime.enable'), this.cdp('Inspector.enable')]);
    await this.cdp('Emulation.setDeviceMetricsOverride', {
      ...device, screenOrientation: { type: 'landscapePrimary', angle: 90 },
    });
    await this.cdp('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    // The tab a player plays in has the focus; a headless tab has none of its own.
    await this.cdp('Emulation.setFocusEmulationEnabled', { enabled: true });
  }

  /// Runs `source` before any script of every document this page loads from now on.
  addInitScript(source) { return this.cdp('Page.addScriptToEvaluateOnNewDocument', { source }); }

  /// Opens `url` and waits for its load event (at most `timeoutMs`).
  async goto(url, { timeoutMs = 20000 } = {}) {
    const loaded = this.#loadEvent(timeoutMs, `loading ${url}`);
    const { errorText } = await this.cdp('Page.navigate', { url });
    if (errorText) throw new Error(`cannot open ${url}: ${errorText}`);
    await loaded;
  }

  /// Reloads the page as a player would (the cache kept) and waits for its load event.
  async reload({ timeoutMs = 20000 } = {}) {
    const loaded = this.#loadEvent(timeoutMs, 'reloading');
    this.#touches.clear();
    await this.cdp('Page.reload');
    await loaded;
  }

  #loadEvent(timeoutMs, what) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => { this.#loaded = null; reject(new Error(`${what}: no load event in ${timeoutMs} ms`)); }, timeoutMs);
      this.#loaded = () => { clearTimeout(timer); this.#loaded = null; resolve(); };
    });
  }

  /// The value of the JavaScript expression `expression` in the page (awaited when a promise).
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.cdp('Runtime.evaluate', {
      expression, returnByValue: true, awaitPromise: true,
    });
    if (exceptionDetails) {
      throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    }
    return result.value;
  }

  /// Polls `expression` every `everyMs` until it is truthy and returns its value; after
  /// `timeoutMs` fails with `what` and the expression's last value.
  async waitFor(expression, { what = expression, timeoutMs = 15000, everyMs = 50 } = {}) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
      if (this.#crashed) throw new Error(this.#crashed);
      try {
        last = await this.evaluate(expression);
        if (last) return last;
      } catch (e) {
        last = e.message; // a page still loading has no probe yet
      }
      if (Date.now() > deadline) {
        // What went wrong in the page is usually the reason it never came.
        const errors = this.errors.length ? `; the page's errors:\n${this.errors.slice(0, 5).join('\n')}` : '';
        throw new Error(`timed out after ${timeoutMs} ms waiting for ${what} (last: ${JSON.stringify(last)})${errors}`);
      }
      await sleep(everyMs);
    }
  }

  // Chromium takes the whole set of fingers on the screen with every touch event and works
  // out which of them went down, moved or lifted; a touchEnd means every finger lifted.
  async #sendTouches(type) {
    const touchPoints = [...this.#touches].map(([id, p]) => ({ id, x: p.x, y: p.y, radiusX: 4, radiusY: 4, force: 1 }));
    await this.cdp('Input.dispatchTouchEvent', { type, touchPoints });
  }

  /// Puts finger `id` down at (x, y) CSS px, the other fingers staying where they are.
  async touchDown(id, x, y) {
    if (this.#touches.has(id)) throw new Error(`finger ${id} is already down`);
    this.#touches.set(id, { x, y });
    await this.#sendTouches('touchStart');
  }

  /// Moves finger `id` to (x, y) CSS px.
  async touchMove(id, x, y) {
    if (!this.#touches.has(id)) throw new Error(`finger ${id} is not down`);
    this.#touches.set(id, { x, y });
    await this.#sendTouches('touchMove');
  }

  /// Lifts finger `id`; the others stay down.
  async touchUp(id) {
    if (!this.#touches.delete(id)) throw new Error(`finger ${id} is not down`);
    await this.#sendTouches(this.#touches.size ? 'touchMove' : 'touchEnd');
  }

  /// Taps (x, y) CSS px with a finger of its own, held `holdMs`.
  async tap(x, y, { holdMs = 80 } = {}) {
    const id = 90 + this.#touches.size;
    await this.touchDown(id, x, y);
    await sleep(holdMs);
    await this.touchUp(id);
  }

  /// Puts the key `key` (a KeyboardEvent.key such as "Escape", with code `code` and Windows
  /// key code `keyCode`) down, or lets it up.
  async key(down, key, code, keyCode) {
    await this.cdp('Input.dispatchKeyEvent', {
      type: down ? 'rawKeyDown' : 'keyUp', key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode,
    });
  }

  /// Goes back one entry of the tab's history, as the browser's back button or gesture does.
  async back() {
    const { currentIndex, entries } = await this.cdp('Page.getNavigationHistory');
    if (currentIndex < 1) throw new Error('the page has no history entry to go back to');
    await this.cdp('Page.navigateToHistoryEntry', { entryId: entries[currentIndex - 1].id });
  }

  /// Writes a PNG of what the page shows to `file`.
  async screenshot(file) {
    const { data } = await this.cdp('Page.captureScreenshot', { format: 'png' });
    writeFileSync(file, Buffer.from(data, 'base64'));
  }

  async close() {
    this.#stopListening();
    await this.#browser.send('Target.closeTarget', { targetId: this.#targetId }).catch(() => {});
    if (this.#contextId) {
      await this.#browser.send('Target.disposeBrowserContext', { browserContextId: this.#contextId }).catch(() => {});
    }
  }
}
