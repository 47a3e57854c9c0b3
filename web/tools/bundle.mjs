// Makes the page's worker.js: the function qovWorkerMain holding fflate, the module of libqov
// with its WebAssembly in base64, and the worker's own code. The page starts it from a blob:
// URL of the function's text, since a page opened from file:// may not load a worker script
// or fetch a .wasm file.
//   node bundle.mjs OUT MODULE.js MODULE.wasm FFLATE.js WORKER.js
import { readFileSync, writeFileSync } from "node:fs";

const [out, moduleJs, moduleWasm, fflateJs, workerJs] = process.argv.slice(2);
const text = (path) => readFileSync(path, "utf8");
const wasm = readFileSync(moduleWasm).toString("base64");
writeFileSync(
  out,
  `// Made by web/tools/bundle.mjs; run only as the page's worker.
function qovWorkerMain() {
${text(fflateJs)}
${text(moduleJs)}
const QOV_WASM = "${wasm}";
${text(workerJs)}
}
`,
);
