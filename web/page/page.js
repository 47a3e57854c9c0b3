// The page: an archive chosen or dropped goes to the worker, which reads it with libqov; the
// answer becomes the summary, the table of members and the list of problems.
"use strict";

(() => {
  // The worker's code is a function of worker.js: a page opened from file:// may start a
  // worker only from a blob: URL.
  const worker = new Worker(
    URL.createObjectURL(new Blob([`(${qovWorkerMain})()`], { type: "text/javascript" })),
  );
  const picker = document.getElementById("archive");
  const drop = document.getElementById("drop");
  const summary = document.getElementById("summary");
  const rows = document.getElementById("members").tBodies[0];
  const zipButton = document.getElementById("zip");
  const charset = document.getElementById("charset");
  const problemsPart = document.getElementById("problems-part");
  const problems = document.getElementById("problems");

  let file = null;
  let urls = [];
  let zipping = false;

  // A member's bytes are a slice of the File, which the browser hands to the download without
  // copying it into the page; what the archive does not hold is zero, as deqov -e writes it.
  const zeros = new Blob([new Uint8Array(1 << 20)]);
  function memberBlob(entry) {
    const held = Math.min(entry.held, entry.size);
    const parts = [file.slice(entry.offset, entry.offset + held)];
    for (let missing = entry.size - held; missing > 0; missing -= zeros.size) {
      parts.push(missing >= zeros.size ? zeros : zeros.slice(0, missing));
    }
    return new Blob(parts, { type: "application/octet-stream" });
  }

  function urlOf(blob) {
    const url = URL.createObjectURL(blob);
    urls.push(url);
    return url;
  }

  function forget() {
    for (const url of urls) URL.revokeObjectURL(url);
    urls = [];
  }

  function counted(count, one, many) {
    return `${count.toLocaleString("en-US")} ${count === 1 ? one : many}`;
  }

  function baseName(path) {
    return path.slice(path.lastIndexOf("/") + 1);
  }

  function cell(row, text, className) {
    const element = row.insertCell();
    element.textContent = text;
    if (className) element.className = className;
    return element;
  }

  function verdict(listing) {
    if (!listing.archive) return "not a QOV archive";
    const bytes = listing.entries.reduce((sum, entry) => sum + entry.size, 0);
    const found = listing.problems.length;
    const damaged = listing.problems.some((problem) => !problem.warning);
    const said =
      found === 0
        ? "no problems"
        : damaged
          ? `damaged: ${counted(found, "problem", "problems")}`
          : counted(found, "warning", "warnings");
    return `${counted(listing.entries.length, "member", "members")}, ${counted(bytes, "byte", "bytes")}, ${said}`;
  }

  function showMembers(listing) {
    rows.replaceChildren();
    if (!listing.archive) return;
    // A member is damaged by a problem of its slot, or by one that names it as the other slot.
    const damaged = new Set();
    for (const problem of listing.problems.filter((problem) => !problem.warning)) {
      damaged.add(problem.slot).add(problem.other);
    }
    for (const entry of listing.entries) {
      const row = rows.insertRow();
      const status = entry.status.length > 0 ? entry.status.join(" ") : "ok";
      row.dataset.slot = entry.slot;
      row.dataset.name = entry.name;
      row.dataset.size = entry.size;
      row.dataset.status = status;
      if (status !== "ok") row.className = damaged.has(entry.slot) ? "damaged" : "warned";
      cell(row, entry.slot, "number");
      cell(row, entry.name, "name");
      cell(row, entry.size.toLocaleString("en-US"), "number");
      cell(row, status, "status");
      const get = cell(row, "", "action");
      if (entry.readable) {
        const link = document.createElement("a");
        link.className = "get";
        link.href = urlOf(memberBlob(entry));
        link.download = baseName(entry.path);
        link.textContent = "Download";
        link.setAttribute("aria-label", `Download ${entry.name}`);
        get.append(link);
      } else {
        const button = document.createElement("button");
        button.className = "get";
        button.type = "button";
        button.disabled = true;
        button.textContent = "Unreadable";
        button.title = "Its offset or size is 2 GiB or more";
        get.append(button);
      }
    }
  }

  function showProblems(listing) {
    problems.replaceChildren();
    // What the check makes of a file that is no archive at all would only mislead.
    if (!listing.archive) {
      problemsPart.hidden = true;
      return;
    }
    for (const problem of listing.problems) {
      const item = document.createElement("li");
      item.dataset.slot = problem.slot;
      item.className = problem.warning ? "warning" : "damage";
      item.textContent = `slot ${problem.slot}: ${problem.name ? `${problem.name}: ` : ""}${problem.text}`;
      problems.append(item);
    }
    problemsPart.hidden = listing.problems.length === 0;
  }

  function showCodePages(names) {
    if (charset.options.length === names.length) return;
    charset.replaceChildren(...names.map((name) => new Option(name, name)));
  }

  function show(listing, codePages) {
    forget();
    showCodePages(codePages);
    summary.textContent = `${file.name}: ${verdict(listing)}`;
    showMembers(listing);
    showProblems(listing);
    zipButton.disabled = !listing.archive || listing.entries.length === 0;
    document.body.classList.toggle("opened", listing.archive);
  }

  function save(blob, name) {
    const link = document.createElement("a");
    link.href = urlOf(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
  }

  function choose(chosen) {
    if (!chosen) return;
    file = chosen;
    forget();
    document.body.classList.remove("opened");
    rows.replaceChildren();
    problemsPart.hidden = true;
    zipButton.disabled = true;
    charset.value = "CP866";
    summary.textContent = `${file.name}: reading…`;
    worker.postMessage({ type: "open", file });
  }

  worker.onmessage = (event) => {
    const answer = event.data;
    if (answer.type === "listing") {
      show(answer.listing, answer.codepages);
    } else if (answer.type === "progress") {
      const percent = answer.total > 0 ? Math.floor((100 * answer.done) / answer.total) : 100;
      zipButton.textContent = `Making the zip: ${percent}%`;
    } else if (answer.type === "zip") {
      zipping = false;
      zipButton.textContent = "Download all as zip";
      zipButton.disabled = false;
      save(answer.blob, `${file.name.replace(/\.[^.]*$/, "")}.zip`);
    } else if (answer.type === "failed") {
      zipping = false;
      zipButton.textContent = "Download all as zip";
      zipButton.disabled = rows.rows.length === 0;
      summary.textContent = `${file.name}: ${answer.text}`;
    }
  };

  worker.onerror = (event) => {
    summary.textContent = `The page cannot read archives in this browser: ${event.message}`;
  };

  picker.addEventListener("change", () => choose(picker.files[0]));
  charset.addEventListener("change", () => {
    if (file) worker.postMessage({ type: "codepage", name: charset.value });
  });
  zipButton.addEventListener("click", () => {
    if (zipping || !file) return;
    zipping = true;
    zipButton.disabled = true;
    worker.postMessage({ type: "zip" });
  });

  // A file dropped anywhere on the page is opened, never navigated to.
  for (const type of ["dragenter", "dragover"]) {
    document.addEventListener(type, (event) => {
      event.preventDefault();
      drop.classList.add("over");
    });
  }
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) drop.classList.remove("over");
  });
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    choose(event.dataTransfer.files[0]);
  });
})();
