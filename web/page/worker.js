// The page's worker: libqov in WebAssembly reads the chosen File in slices, synchronously,
// through FileReaderSync, which only a worker has; the archive is never read into memory whole.
// It answers the page's messages: open, codepage, zip.

const ReadBlock = 1 << 20;
const CodePages = ["CP866", "CP437", "CP850", "CP1251", "KOI8-R", "CP1250", "CP1252"];

const reader = new FileReaderSync();
let file = null;
let qov = null;

function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// libqov's read-at function: the bytes of the File at `offset`, or -1 when it cannot be read.
function readFromFile(offset, pointer, count) {
  try {
    const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, offset + count)));
    qov.HEAPU8.set(bytes, pointer);
    return bytes.length;
  } catch (error) {
    return -1;
  }
}

const ready = createQovModule({ wasmBinary: decodeBase64(QOV_WASM), readFromFile }).then(
  (module) => {
    qov = module;
  },
);

function listing() {
  return JSON.parse(qov.UTF8ToString(qov._page_listing()));
}

function knownCodePages() {
  return CodePages.filter(
    (name) => name === "CP866" || qov.ccall("page_knows_codepage", "number", ["string"], [name]),
  );
}

function open(chosen) {
  file = chosen;
  const status = qov._page_open(file.size);
  if (status !== 0) {
    return { type: "failed", status, text: qov.UTF8ToString(qov._page_error_text(status)) };
  }
  return { type: "listing", listing: listing(), codepages: knownCodePages() };
}

function setCodePage(name) {
  const status = qov.ccall("page_set_codepage", "number", ["string"], [name]);
  if (status !== 0) {
    return { type: "failed", status, text: qov.UTF8ToString(qov._page_error_text(status)) };
  }
  return { type: "listing", listing: listing(), codepages: knownCodePages() };
}

// The members as qov export writes a zip: under their safe, unique paths, each folder once
// before its first member, a member cut short with the bytes the archive holds, members with
// counts of 2 GiB or more left out. Stored, not compressed: the bytes come out as they went in.
function zip(entries) {
  return new Promise((resolve, reject) => {
    const parts = [];
    const writer = new fflate.Zip((error, chunk, final) => {
      if (error) {
        reject(error);
        return;
      }
      // Each piece goes to a Blob at once, so that the zip is not kept in the worker.
      parts.push(new Blob([chunk]));
      if (final) resolve(new Blob(parts, { type: "application/zip" }));
    });
    const modified = new Date(file.lastModified);
    const add = (name, mode) => {
      const item = new fflate.ZipPassThrough(name);
      item.mtime = modified;
      item.os = 3;
      item.attrs = mode * 65536;
      writer.add(item);
      return item;
    };
    const buffer = qov._malloc(ReadBlock);
    try {
      let done = 0;
      const total = entries.reduce((sum, entry) => sum + Math.min(entry.size, entry.held), 0);
      for (const entry of entries) {
        if (!entry.readable) continue;
        for (const folder of entry.folders) add(folder + "/", 0o40755).push(new Uint8Array(0), true);
        const item = add(entry.path, 0o100644);
        const size = Math.min(entry.size, entry.held);
        for (let at = 0; at < size; ) {
          const got = qov._page_read(entry.slot, at, buffer, Math.min(ReadBlock, size - at));
          if (got <= 0) throw new Error(qov.UTF8ToString(qov._page_error_text(got)));
          item.push(qov.HEAPU8.slice(buffer, buffer + got), false);
          at += got;
          done += got;
          postMessage({ type: "progress", done, total });
        }
        item.push(new Uint8Array(0), true);
      }
      writer.end();
    } catch (error) {
      reject(error);
    } finally {
      qov._free(buffer);
    }
  });
}

onmessage = async (event) => {
  await ready;
  const request = event.data;
  try {
    if (request.type === "open") postMessage(open(request.file));
    else if (request.type === "codepage") postMessage(setCodePage(request.name));
    else if (request.type === "zip") postMessage({ type: "zip", blob: await zip(listing().entries) });
  } catch (error) {
    postMessage({ type: "failed", status: 0, text: String(error.message || error) });
  }
};
