// What the page's tests share: Debian's Chromium started headless with a fresh profile, the
// page opened from file:// or from a static server on the loopback address, the native
// programs, and the readers the page's output is handed to.
"use strict";

const { chromium } = require("playwright-core");
const { execFileSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");

const pageDir = required("QOV_PAGE_DIR");
const deqov = required("QOV_DEQOV");
const qov = required("QOV_QOV");
const shots = required("QOV_SHOTS");

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (ctest --preset web sets it)`);
  return value;
}

// A folder of the test `t`'s own, removed when it ends.
function scratch(t, prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `qov-web-${prefix}-`));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function run(program, args, options = {}) {
  return execFileSync(program, args, { encoding: "utf8", ...options });
}

// The exit status too: qov test exits 1 or 2 on the archives it is meant to find fault with.
function runAnyStatus(program, args, options = {}) {
  try {
    return run(program, args, options);
  } catch (error) {
    if (typeof error.status !== "number") throw error;
    return error.stdout;
  }
}

const chromiumFlags = [
  "--headless",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// A browser of the test `t`'s own, with a profile made for it, closed when the test ends;
// `requests` collects every request the page makes once `watch` is set.
async function startBrowser(t, options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "qov-web-profile-"));
  const root = process.getuid?.() === 0;
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.QOV_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: chromiumFlags,
    // Chromium's sandbox cannot run as root.
    chromiumSandbox: !root,
    acceptDownloads: true,
    viewport: options.viewport || { width: 1100, height: 800 },
    colorScheme: options.colorScheme || "light",
  });
  const session = { context, profile, requests: [], watch: false, errors: [] };
  // Anything that would leave this computer is refused, and recorded.
  await context.route(/^(?!file:|blob:|data:|http:\/\/127\.0\.0\.1[:/]).*/, (route) => {
    session.requests.push(route.request().url());
    return route.abort();
  });
  context.on("request", (request) => {
    if (session.watch) session.requests.push(request.url());
  });
  const page = context.pages()[0] || (await context.newPage());
  page.on("pageerror", (error) => session.errors.push(error.message));
  session.page = page;
  t.after(async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  });
  return session;
}

// The page opened in a browser of the test's own, from file:// unless `options.url` says.
async function openPage(t, options = {}) {
  const session = await startBrowser(t, options);
  await session.page.goto(options.url || fileUrl, { waitUntil: "load" });
  return session;
}

// The page's folder on 127.0.0.1, counting the requests it serves.
function startServer(t) {
  return new Promise((resolve) => {
    const served = [];
    const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
    const server = http.createServer((request, response) => {
      served.push(request.url);
      const name = path.basename(new URL(request.url, "http://x").pathname) || "index.html";
      const file = path.join(pageDir, name);
      if (!fs.existsSync(file)) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
      fs.createReadStream(file).pipe(response);
    });
    t.after(() => server.close());
    server.listen(0, "127.0.0.1", () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, served });
    });
  });
}

const fileUrl = `file://${path.resolve(pageDir)}/index.html`;

// Opens `archive` with the file picker and waits for the page's answer.
async function openArchive(page, archive) {
  await page.setInputFiles("#archive", archive);
  await page.waitForFunction(
    (name) => {
      const text = document.getElementById("summary").textContent;
      return text.startsWith(`${name}: `) && !text.endsWith("reading…");
    },
    path.basename(archive),
  );
}

// The rows of table#members as the test contract gives them.
function tableRows(page) {
  return page.$$eval("table#members tbody tr", (rows) =>
    rows.map((row) => ({
      slot: Number(row.dataset.slot),
      name: row.dataset.name,
      size: Number(row.dataset.size),
      status: row.dataset.status,
    })),
  );
}

// Clicks `selector` and gives the path of what it downloaded.
async function download(page, selector, folder) {
  const [started] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
  const saved = path.join(folder, started.suggestedFilename());
  await started.saveAs(saved);
  return { path: saved, name: started.suggestedFilename() };
}

function sha256(file) {
  const hash = crypto.createHash("sha256");
  const fd = fs.openSync(file, "r");
  const block = Buffer.alloc(1 << 20);
  for (let read; (read = fs.readSync(fd, block, 0, block.length, null)) > 0; ) {
    hash.update(block.subarray(0, read));
  }
  fs.closeSync(fd);
  return hash.digest("hex");
}

// The zip as python3's zipfile reads it: per entry its name, whether it is a folder, whether
// the UTF-8 flag is set, how it is stored, and its bytes in hex.
function readZip(zip) {
  const script = `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    print(json.dumps([{"name": i.filename, "folder": i.is_dir(), "utf8": bool(i.flag_bits & 0x800),
                       "stored": i.compress_type == zipfile.ZIP_STORED, "mode": oct(i.external_attr >> 16),
                       "bytes": z.read(i).hex()} for i in z.infolist()]))
`;
  return JSON.parse(run("python3", ["-c", script, zip]));
}

// The highest resident set any renderer process of the session's browser reached, in bytes:
// the page and its worker run in one.
function rendererPeak(session) {
  let peak = 0;
  for (const pid of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    let commandLine;
    try {
      commandLine = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8");
    } catch {
      continue;
    }
    if (!commandLine.includes("--type=renderer")) continue;
    if (!commandLine.includes(session.profile) && !isChildOf(pid, session)) continue;
    const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
    const kib = Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]);
    peak = Math.max(peak, kib * 1024);
  }
  return peak;
}

// Renderers do not always carry the profile on their command line; their browser does.
function isChildOf(pid, session) {
  for (let at = pid, hops = 0; at > 1 && hops < 8; ++hops) {
    const stat = fs.readFileSync(`/proc/${at}/stat`, "utf8");
    at = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    let commandLine = "";
    try {
      commandLine = fs.readFileSync(`/proc/${at}/cmdline`, "utf8");
    } catch {
      return false;
    }
    if (commandLine.includes(`--user-data-dir=${session.profile}`)) return true;
  }
  return false;
}

async function screenshot(page, name) {
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: true });
}

module.exports = {
  deqov,
  qov,
  fileUrl,
  scratch,
  run,
  runAnyStatus,
  startBrowser,
  openPage,
  startServer,
  openArchive,
  tableRows,
  download,
  sha256,
  readZip,
  rendererPeak,
  screenshot,
};
