// The page in Debian's Chromium, headless: what it shows of archives that deqov makes and of
// damaged ones, what it downloads, what it refuses, how much memory a big member takes, and
// that it sends nothing anywhere.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const s = require("./support.js");

// A folder with files of Cyrillic names, names in folders and an empty file, archived by deqov
// one by one; `extracted` holds what deqov -e '*.*' writes of it.
function deqovArchive(t) {
  const dir = s.scratch(t, "archive");
  const files = path.join(dir, "files");
  fs.mkdirSync(path.join(files, "data"), { recursive: true });
  fs.mkdirSync(path.join(files, "до"), { recursive: true });
  fs.writeFileSync(path.join(files, "привет.txt"), "hello\r\n");
  fs.writeFileSync(path.join(files, "data", "a.bin"), Buffer.from([...Array(5000).keys()].map((i) => (i * 7 + 3) % 256)));
  fs.writeFileSync(path.join(files, "до", "я.txt"), "Я\r\n");
  fs.writeFileSync(path.join(files, "empty.txt"), "");
  for (const name of ["привет.txt", "data/a.bin", "до/я.txt", "empty.txt"]) {
    s.run(s.deqov, ["-a", "../WORK.QOV", name], { cwd: files });
  }
  const extracted = path.join(dir, "extracted");
  fs.mkdirSync(path.join(extracted, "DATA"), { recursive: true });
  fs.mkdirSync(path.join(extracted, "до"), { recursive: true });
  s.run(s.deqov, ["-e", "../WORK.QOV", "*.*"], { cwd: extracted });
  return { dir, archive: path.join(dir, "WORK.QOV"), extracted };
}

function listJson(archive, ...options) {
  return JSON.parse(s.run(s.qov, ["list", "--json", ...options, archive])).entries.map((entry) => ({
    slot: entry.slot,
    name: entry.name,
    size: entry.size,
    status: entry.status.length > 0 ? entry.status.join(" ") : "ok",
  }));
}

test("an archive of deqov's: the table is qov list's, downloads are deqov -e's, the zip is qov export's", async (t) => {
  const { dir, archive, extracted } = deqovArchive(t);
  const session = await s.openPage(t);
  const { page } = session;
  await s.openArchive(page, archive);
  assert.equal(await page.textContent("#summary"), "WORK.QOV: 4 members, 5,011 bytes, no problems");
  const rows = await s.tableRows(page);
  assert.deepEqual(
    rows.map((row) => row.name),
    ["привет.TXT", "DATA/A.BIN", "до/я.TXT", "EMPTY.TXT"],
  );
  assert.deepEqual(rows, listJson(archive));
  await s.screenshot(page, "deqov-archive");

  const downloads = path.join(dir, "downloads");
  const members = [
    ["привет.TXT", "привет.TXT"],
    ["A.BIN", "DATA/A.BIN"],
    ["я.TXT", "до/я.TXT"],
    ["EMPTY.TXT", "EMPTY.TXT"],
  ];
  for (const [i, [name, member]] of members.entries()) {
    const got = await s.download(page, `table#members tbody tr:nth-child(${i + 1}) .get`, downloads);
    assert.equal(got.name, name);
    assert.deepEqual(fs.readFileSync(got.path), fs.readFileSync(path.join(extracted, member)), member);
  }

  const zip = await s.download(page, "#zip", downloads);
  assert.equal(zip.name, "WORK.zip");
  const entries = s.readZip(zip.path);
  const bytesOf = (member) => fs.readFileSync(path.join(extracted, member)).toString("hex");
  assert.deepEqual(entries, [
    { name: "привет.TXT", folder: false, utf8: true, stored: true, mode: "0o100644", bytes: bytesOf("привет.TXT") },
    { name: "DATA/", folder: true, utf8: false, stored: true, mode: "0o40755", bytes: "" },
    { name: "DATA/A.BIN", folder: false, utf8: false, stored: true, mode: "0o100644", bytes: bytesOf("DATA/A.BIN") },
    { name: "до/", folder: true, utf8: true, stored: true, mode: "0o40755", bytes: "" },
    { name: "до/я.TXT", folder: false, utf8: true, stored: true, mode: "0o100644", bytes: bytesOf("до/я.TXT") },
    { name: "EMPTY.TXT", folder: false, utf8: false, stored: true, mode: "0o100644", bytes: "" },
  ]);
  const exported = path.join(dir, "EXPORTED.ZIP");
  s.run(s.qov, ["export", "--format", "zip", "-o", exported, archive]);
  assert.deepEqual(
    entries.map((entry) => entry.name),
    s.readZip(exported).map((entry) => entry.name),
  );

  // Another code page: the names as qov list --charset gives them.
  await page.selectOption("#charset", "CP437");
  await page.waitForFunction(() => document.querySelector("table#members tbody tr")?.dataset.name !== "привет.TXT");
  const cp437 = await s.tableRows(page);
  assert.equal(cp437[0].name, "»α¿óÑΓ.TXT");
  assert.deepEqual(cp437, listJson(archive, "--charset", "CP437"));
  assert.deepEqual(session.errors, []);
});

// Five members over 3306 bytes: slot 1 shares bytes with slot 0, slot 2 has slot 0's name but
// for case, slot 3's name leaves the folder, slot 4 runs 10 bytes past the end of the file.
function damagedArchive(dir) {
  const slot = (name, offset, size) => {
    const bytes = Buffer.alloc(22);
    bytes.write(name, 0, "latin1");
    bytes.writeUInt32LE(offset, 14);
    bytes.writeUInt32LE(size, 18);
    return bytes;
  };
  const directory = Buffer.alloc(3300);
  [
    slot("A.TXT", 3300, 3),
    slot("B.TXT", 3302, 2),
    slot("a.txt", 3304, 1),
    slot("..\\EVIL.TXT", 3305, 1),
    slot("CUT.TXT", 3306, 10),
  ].forEach((bytes, i) => bytes.copy(directory, 22 * i));
  const archive = path.join(dir, "DAMAGED.QOV");
  fs.writeFileSync(archive, Buffer.concat([directory, Buffer.from("abcdef")]));
  return archive;
}

test("a damaged archive: each member's status as qov list words it, the problems as qov test", async (t) => {
  const dir = s.scratch(t, "damaged");
  const archive = damagedArchive(dir);
  const session = await s.openPage(t);
  const { page } = session;
  await s.openArchive(page, archive);
  assert.equal(await page.textContent("#summary"), "DAMAGED.QOV: 5 members, 17 bytes, damaged: 4 problems");
  const rows = await s.tableRows(page);
  assert.deepEqual(
    rows.map((row) => [row.slot, row.name, row.status]),
    [
      [0, "A.TXT", "overlap"],
      [1, "B.TXT", "overlap"],
      [2, "a.txt", "duplicate"],
      [3, "..\\EVIL.TXT", "unsafe-name"],
      [4, "CUT.TXT", "cut"],
    ],
  );
  assert.deepEqual(rows, listJson(archive));
  const told = s
    .runAnyStatus(s.qov, ["test", archive], { cwd: dir })
    .split("\n")
    .filter((line) => line.includes(": slot "))
    .map((line) => line.slice(line.indexOf("slot ")));
  assert.equal(told.length, 4);
  assert.deepEqual(await page.$$eval("#problems li", (items) => items.map((item) => item.textContent)), told);
  await s.screenshot(page, "damaged-archive");

  // The member cut short comes out as deqov restores it, zero bytes where the file ends; the
  // name that would leave the folder, without what would take it out.
  const cut = await s.download(page, "table#members tbody tr:nth-child(5) .get", dir);
  assert.deepEqual(fs.readFileSync(cut.path), Buffer.alloc(10));
  const evil = await s.download(page, "table#members tbody tr:nth-child(4) .get", dir);
  assert.equal(evil.name, "EVIL.TXT");
  assert.deepEqual(fs.readFileSync(evil.path), Buffer.from("f"));

  // The zip has qov export's names for the same members, and the bytes the archive holds.
  const zip = await s.download(page, "#zip", dir);
  const exported = path.join(dir, "EXPORTED.ZIP");
  s.runAnyStatus(s.qov, ["export", "--format", "zip", "-o", exported, archive]);
  const entries = s.readZip(zip.path);
  assert.deepEqual(
    entries.map((entry) => [entry.name, entry.bytes]),
    [
      ["A.TXT", "616263"],
      ["B.TXT", "6364"],
      ["a.txt~1", "65"],
      ["EVIL.TXT", "66"],
      ["CUT.TXT", ""],
    ],
  );
  assert.deepEqual(
    entries.map((entry) => [entry.name, entry.bytes]),
    s.readZip(exported).map((entry) => [entry.name, entry.bytes]),
  );
});

test("an archive dropped on the page opens as one chosen", async (t) => {
  const dir = s.scratch(t, "drop");
  const bytes = [...fs.readFileSync(damagedArchive(dir))];
  const session = await s.openPage(t);
  const { page } = session;
  await page.evaluate((content) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(content)], "DROPPED.QOV"));
    document.getElementById("drop").dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true }));
  }, bytes);
  await page.waitForFunction(() => document.getElementById("summary").textContent.includes("members"));
  assert.equal(await page.textContent("#summary"), "DROPPED.QOV: 5 members, 17 bytes, damaged: 4 problems");
  assert.equal((await s.tableRows(page)).length, 5);
});

test("a tar file is not a QOV archive", async (t) => {
  const dir = s.scratch(t, "tar");
  fs.writeFileSync(path.join(dir, "notes.txt"), "not in a QOV archive\n");
  s.run("tar", ["-cf", "NOTES.TAR", "notes.txt"], { cwd: dir });
  const session = await s.openPage(t);
  const { page } = session;
  await s.openArchive(page, path.join(dir, "NOTES.TAR"));
  assert.equal(await page.textContent("#summary"), "NOTES.TAR: not a QOV archive");
  assert.deepEqual(await s.tableRows(page), []);
  assert.equal(await page.isDisabled("#zip"), true);
  assert.equal(await page.isVisible("#problems"), false);
  await s.screenshot(page, "not-an-archive");
});

test("a member of 300 MiB downloads while the page stays far below the archive's size", async (t) => {
  const dir = s.scratch(t, "big");
  const member = path.join(dir, "BIG.BIN");
  const block = Buffer.alloc(1 << 20);
  for (let i = 0; i < block.length; ++i) block[i] = (i * 31 + (i >> 12)) % 251;
  const fd = fs.openSync(member, "w");
  for (let i = 0; i < 300; ++i) {
    block[0] = i;
    fs.writeSync(fd, block);
  }
  fs.closeSync(fd);
  s.run(s.deqov, ["-a", "BIG.QOV", "BIG.BIN"], { cwd: dir });
  const archiveSize = fs.statSync(path.join(dir, "BIG.QOV")).size;
  const session = await s.openPage(t);
  const { page } = session;
  await s.openArchive(page, path.join(dir, "BIG.QOV"));
  assert.equal(await page.textContent("#summary"), "BIG.QOV: 1 member, 314,572,800 bytes, no problems");
  const opened = s.rendererPeak(session);
  const got = await s.download(page, "table#members tbody tr:nth-child(1) .get", path.join(dir, "out"));
  assert.equal(fs.statSync(got.path).size, 300 << 20);
  assert.equal(s.sha256(got.path), s.sha256(member));
  // The renderer of a blank page alone holds some 120 MiB here, of its own and shared with the
  // browser; the download must add next to nothing to what the open page holds.
  const peak = s.rendererPeak(session);
  assert.ok(opened > 0, "no renderer process found");
  assert.ok(peak - opened < archiveSize / 20, `the download took the renderer from ${opened} to ${peak} bytes`);
  assert.ok(peak < archiveSize / 1.5, `the renderer reached ${peak} bytes`);
  await s.screenshot(page, "big-member");
});

test("from a static server: once loaded, the page makes no request, whatever is done", async (t) => {
  const { dir, archive } = deqovArchive(t);
  const server = await s.startServer(t);
  const session = await s.openPage(t, { url: server.url });
  const { page } = session;
  assert.deepEqual(server.served.sort(), ["/", "/page.css", "/page.js", "/worker.js"]);
  server.served.length = 0;
  session.watch = true;
  await s.openArchive(page, archive);
  await page.selectOption("#charset", "CP437");
  await page.selectOption("#charset", "CP866");
  await s.download(page, "table#members tbody tr:nth-child(2) .get", dir);
  await s.download(page, "#zip", dir);
  // Its policy refuses a request even to where it came from, from the page as from its worker.
  const probe = `${server.url}probe`;
  const tried = await page.evaluate(async (url) => {
    const page = await fetch(url).then(() => "sent", () => "refused");
    const source = `fetch(${JSON.stringify(url)}).then(() => postMessage("sent"), () => postMessage("refused"))`;
    const worker = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
    const fromWorker = await new Promise((resolve) => (worker.onmessage = (event) => resolve(event.data)));
    return [page, fromWorker];
  }, probe);
  assert.deepEqual(tried, ["refused", "refused"]);
  assert.deepEqual(server.served, []);
  // Downloads read blob: URLs of the page's own; nothing else is asked for.
  assert.deepEqual(
    session.requests.filter((url) => !url.startsWith("blob:") && url !== probe),
    [],
  );
  await s.screenshot(page, "static-server");
});

test("with the keyboard alone: the picker, the code pages, the zip and each member", async (t) => {
  const { dir, archive, extracted } = deqovArchive(t);
  const session = await s.openPage(t);
  const { page } = session;
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "archive");
  await s.openArchive(page, archive);
  const order = [];
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.press("Tab");
    order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.className));
  }
  assert.deepEqual(order, ["charset", "zip", "get"]);
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("ArrowDown");
  await page.waitForFunction(() => document.querySelector("table#members tbody tr").dataset.name !== "привет.TXT");
  await page.keyboard.press("ArrowUp");
  await page.waitForFunction(() => document.querySelector("table#members tbody tr").dataset.name === "привет.TXT");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  const [started] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Enter")]);
  const saved = path.join(dir, "kept");
  await started.saveAs(saved);
  assert.deepEqual(fs.readFileSync(saved), fs.readFileSync(path.join(extracted, "привет.TXT")));
  await s.screenshot(page, "keyboard");
});

test("dark, on a phone's width: nothing runs off the side", async (t) => {
  const { dir, archive } = deqovArchive(t);
  const session = await s.openPage(t, { viewport: { width: 360, height: 740 }, colorScheme: "dark" });
  const { page } = session;
  await s.openArchive(page, archive);
  const layout = await page.evaluate(() => ({
    overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
    background: getComputedStyle(document.body).backgroundColor,
    text: getComputedStyle(document.body).color,
  }));
  assert.equal(layout.overflow, 0);
  const luminance = (color) => {
    const [r, g, b] = color.match(/\d+/g).map(Number);
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
  };
  assert.ok(luminance(layout.background) < 0.2, layout.background);
  assert.ok(luminance(layout.text) > 0.7, layout.text);
  await s.screenshot(page, "dark-phone");
});
