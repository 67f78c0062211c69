// What the page tests and the web benchmark share: the site served on 127.0.0.1 by the
// project's own server, and the game's probe read through the driver.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const kRepo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

/// Serves `siteDir` with scripts/web-serve on a free port; resolves to {url, stop()}.
export function serve(siteDir, { gzip = true } = {}) {
  const args = [join(kRepo, 'scripts', 'web-serve'), siteDir, '--port', '0', '--quiet'];
  if (!gzip) args.push('--no-gzip');
  // A group of its own: `python3` may be a wrapper that starts the real one as its child, and
  // stopping must end both.
  const child = spawn('python3', args, { stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  const stop = () => { try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ } };
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      const m = /^Serving Kerbside at (\S+)/.exec(line);
      if (!m) { stop(); reject(new Error(`web-serve said: ${line}`)); return; }
      resolve({ url: m[1], stop });
    });
    child.once('exit', (code) => reject(new Error(`web-serve stopped (${code}): ${stderr.trim()}`)));
  });
}

/// The probe's view of a UI object: its rect in CSS px, or null when not shown.
export const rectOf = (page, path) => page.evaluate(`window.kerbside?.rect(${JSON.stringify(path)}) ?? null`);

/// A saved preference as the page reads it (a string), or null.
export const prefOf = (page, key) => page.evaluate(`window.kerbside.pref(${JSON.stringify(key)})`);

/// Waits until the game is in `scene`.
export const waitForScene = (page, scene, timeoutMs = 20000) =>
  page.waitFor(`window.kerbside?.scene === ${JSON.stringify(scene)}`, { what: `scene ${scene}`, timeoutMs });

/// Waits until the object at `path` is shown inside the viewport; returns its centre.
export async function centreOf(page, path, timeoutMs = 10000) {
  const r = await page.waitFor(
    `(() => { const r = window.kerbside?.rect(${JSON.stringify(path)});
              return r && r.w > 0 && r.h > 0 && r.x + r.w > 0 && r.y + r.h > 0
                     && r.x < innerWidth && r.y < innerHeight ? r : null; })()`,
    { what: `${path} on screen`, timeoutMs });
  return { x: r.x + r.w / 2, y: r.y + r.h / 2 };
}

/// Taps the object at `path` once it is on screen.
export async function tapObject(page, path) {
  const { x, y } = await centreOf(page, path);
  await page.tap(x, y);
}

/// Opens the game at `query` (e.g. "?accepted=1") and waits for its first frame.
export async function openGame(page, baseUrl, query = '', timeoutMs = 30000) {
  await page.goto(baseUrl + query);
  await page.waitFor('window.kerbside?.ready === true', { what: 'the first frame (kerbside.ready)', timeoutMs });
}
