// A quick look at the browser build: serves a built site, opens it in headless Chromium with a
// landscape phone's viewport, waits for the main menu to be drawn, prints what the page's
// probe says and saves a screenshot. For the builder's own check; the page tests drive more.
//
//   node --experimental-websocket src/app/web/smoke_check.mjs SITE_DIR OUT.png [QUERY]
//
// Exits 0 when the page reached MainMenu and drew, 1 otherwise (with what it saw).
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, existsSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, extname, normalize } from "node:path";

const [site, out, query = "?accepted=1&nosplashwait=1"] = process.argv.slice(2);
if (!site || !out) {
  console.error("usage: smoke_check.mjs SITE_DIR OUT.png [QUERY]");
  process.exit(2);
}
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".data": "application/octet-stream" };
const server = createServer((req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
  const file = join(site, path === "/" ? "index.html" : path);
  if (!file.startsWith(site) || !existsSync(file)) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { "Content-Type": types[extname(file)] || "application/octet-stream" });
  res.end(readFileSync(file));
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const url = `http://127.0.0.1:${server.address().port}/${query}`;

const profile = mkdtempSync(join(tmpdir(), "kerb-smoke-"));
const chrome = spawn("chromium", [
  "--headless=new", "--no-sandbox", "--remote-debugging-port=0", `--user-data-dir=${profile}`,
  "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--autoplay-policy=no-user-gesture-required",
  "--window-size=915,412", "about:blank",
], { stdio: ["ignore", "ignore", "pipe"] });
let wsUrl = await new Promise((resolve, reject) => {
  let text = "";
  chrome.stderr.on("data", (d) => {
    text += d;
    const m = text.match(/DevTools listening on (ws:\S+)/);
    if (m) resolve(m[1]);
  });
  chrome.on("exit", () => reject(new Error("chromium exited: " + text)));
});
const version = await (await fetch(wsUrl.replace("ws://", "http://").replace(/\/devtools\/.*/, "/json/list"))).json();
wsUrl = version.find((t) => t.type === "page").webSocketDebuggerUrl;

const ws = new WebSocket(wsUrl);
await new Promise((r) => ws.addEventListener("open", r));
let nextId = 1;
const pending = new Map();
ws.addEventListener("message", (e) => {
  const msg = JSON.parse(e.data);
  if (msg.id && pending.has(msg.id)) {
    pending.get(msg.id)(msg);
    pending.delete(msg.id);
  } else if (msg.method === "Runtime.consoleAPICalled") {
    console.log("page:", msg.params.args.map((a) => a.value ?? a.description).join(" "));
  } else if (msg.method === "Runtime.exceptionThrown") {
    console.log("page threw:", msg.params.exceptionDetails.exception?.description ?? msg.params.exceptionDetails.text);
  } else if (msg.method === "Log.entryAdded") {
    console.log("browser:", msg.params.entry.text);
  }
});
const send = (method, params = {}) => new Promise((r) => {
  const id = nextId++;
  pending.set(id, r);
  ws.send(JSON.stringify({ id, method, params }));
});
const evaluate = async (expr) => (await send("Runtime.evaluate", { expression: expr, returnByValue: true })).result?.result?.value;

await send("Runtime.enable");
await send("Log.enable");
await send("Emulation.setDeviceMetricsOverride", { width: 915, height: 412, deviceScaleFactor: 1, mobile: true });
await send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
const opened = Date.now();
await send("Page.navigate", { url });

let state = null;
for (let i = 0; i < 240; ++i) {
  await new Promise((r) => setTimeout(r, 250));
  state = await evaluate("window.kerbside && JSON.stringify({ready: kerbside.ready, frames: kerbside.frames, scene: kerbside.scene, messages: kerbside.messages, stopped: kerbside.stopped})");
  state = state ? JSON.parse(state) : null;
  if (state && (state.stopped || (state.ready && state.scene === "MainMenu" && state.frames > 30))) break;
}
const seconds = (Date.now() - opened) / 1000;
console.log(JSON.stringify({ ...state, seconds }));
console.log("frameStats", await evaluate("JSON.stringify(kerbside.frameStats())"));
const shot = await send("Page.captureScreenshot", { format: "png" });
if (shot.result?.data) writeFileSync(out, Buffer.from(shot.result.data, "base64"));
ws.close();
chrome.kill();
await new Promise((r) => chrome.on("exit", r));
server.close();
rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
process.exit(state && state.ready && state.scene === "MainMenu" ? 0 : 1);
