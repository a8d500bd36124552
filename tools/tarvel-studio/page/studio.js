// The format studio's page. The server does the work with the plug-in's own code: this page
// keeps the format text, asks the server to check it and to run it on the chosen barcodes, and
// shows the answers. Nothing here decides what programming accepts.
"use strict";

const state = {
  catalogue: null,
  format: "",         // the format's tokens back to back, as the last check cut them
  tokens: [],         // the last check's tokens
  check: null,        // the last check's answer
  selected: -1,       // the selected token, -1 for none
  barcodes: [],       // {name, base64, chosen, sample}
  kind: "fields",
  serverGone: false,
  checkSeq: 0,
  previewSeq: 0,
  previewTimer: 0,
  preview: null,
  configuration: null,  // a loaded configuration file the preview starts from, until the format changes
};

const $ = (id) => document.getElementById(id);

function el(tag, props, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props || {})) {
    if (key === "class") node.className = value;
    else if (key === "text") node.textContent = value;
    else if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
    else if (value !== false && value !== undefined && value !== null) node.setAttribute(key, value === true ? "" : value);
  }
  for (const child of children) {
    if (child !== null && child !== undefined) node.append(child);
  }
  return node;
}

// ---- Talking to the server ----

class ApiError extends Error {
  constructor(status, body) {
    super(body && body.error ? body.error : "HTTP " + status);
    this.status = status;
    this.body = body;
  }
}

function setServerGone(gone) {
  if (gone === state.serverGone) return;
  state.serverGone = gone;
  $("server-gone").hidden = !gone;
  document.body.classList.toggle("gone", gone);
  $("server-state").textContent = gone ? "The studio server is gone." : "Connected to the studio server.";
}

async function request(path, options) {
  let response;
  try {
    response = await fetch(path, options);
  } catch (e) {
    setServerGone(true);
    throw e;
  }
  setServerGone(false);
  return response;
}

async function api(path, body) {
  const response = await request(path, body === undefined ? {} : {
    method: "POST",
    headers: {"Content-Type": "application/json"},
    body: JSON.stringify(body),
  });
  const type = response.headers.get("Content-Type") || "";
  const answer = type.startsWith("application/json") ? await response.json() : await response.blob();
  if (!response.ok) throw new ApiError(response.status, type.startsWith("application/json") ? answer : null);
  return answer;
}

// A heartbeat, so that the page says so soon after the server stops, even while nobody types.
function watchServer() {
  setInterval(() => {
    request("/", {method: "HEAD", cache: "no-store"}).catch(() => {});
  }, 3000);
}

// ---- Bytes and code units ----

function base64ToBytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function bytesToBase64(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

// One character per byte, as the API's texts carry them.
function bytesToText(bytes) {
  let text = "";
  for (const b of bytes) text += String.fromCharCode(b);
  return text;
}

function isPicture(bytes) {
  const png = [0x89, 0x50, 0x4e, 0x47];
  const jpeg = [0xff, 0xd8, 0xff];
  return png.every((b, i) => bytes[i] === b) || jpeg.every((b, i) => bytes[i] === b);
}

// ---- Catalogue ----

function entryButton(code, label, words, extra, onChoose) {
  return el("li", null, el("button", {type: "button", class: "entry", "data-token": code, onclick: onChoose},
    el("span", {class: "code", text: code}), label ? el("span", {class: "element", text: label}) : null,
    el("span", {text: words}), extra ? el("span", {class: "takes", text: extra}) : null));
}

const KINDS = [
  {kind: "fields", title: "Fields", none: "No field matches"},
  {kind: "options", title: "Options", none: "No option matches"},
  {kind: "separators", title: "Separators", none: "No separator matches"},
  {kind: "header", title: "Header items", none: "No header item matches"},
];

// Every list is searched; each says so when nothing of it matches, and its tab counts its matches,
// so that a match in another list is never out of sight.
function renderCatalogue() {
  const c = state.catalogue;
  if (!c) return;
  const typed = $("search").value.trim();
  const query = typed.toLowerCase();
  const matches = (...texts) => !query || texts.some((t) => t.toLowerCase().includes(query));
  const found = {};

  const fields = $("list-fields");
  fields.replaceChildren();
  let group = null;
  let subfile = "";
  found.fields = 0;
  for (const f of c.fields) {
    const token = "F" + f.code;
    if (!matches(token, f.code, f.element, f.meaning, f.subfile, f.subfileName)) continue;
    if (f.subfile !== subfile) {
      subfile = f.subfile;
      group = el("ul");
      fields.append(el("h3", {text: f.subfileName + " (" + f.subfile + ")"}), group);
    }
    const takes = f.options.length ? "options " + f.options.join(", ") : "takes no option";
    group.append(entryButton(token, f.element, f.meaning, takes, () => addToken(token)));
    ++found.fields;
  }

  // Options, separators and header items: a token letter and the entries' codes and words.
  for (const [kind, letter, items] of [["options", "X", c.options], ["separators", "S", c.separators], ["header", "H", c.header]]) {
    const list = el("ul");
    for (const item of items) {
      const token = letter + item.code;
      const choose = letter === "X" ? () => chooseOption(item.code) : () => addToken(token);
      if (matches(token, item.code, item.meaning)) list.append(entryButton(token, "", item.meaning, "", choose));
    }
    found[kind] = list.children.length;
    $("list-" + kind).replaceChildren(list);
  }

  for (const k of KINDS) {
    $("kind-" + k.kind).textContent = k.title + (query ? " (" + found[k.kind] + ")" : "");
    if (found[k.kind]) continue;
    const elsewhere = KINDS.filter((o) => found[o.kind]).map((o) => o.title + " (" + found[o.kind] + ")");
    $("list-" + k.kind).replaceChildren(el("p", {class: "hint no-match",
      text: k.none + " “" + typed + "”" + (elsewhere.length ? "; see " + elsewhere.join(", ") + "." : ".")}));
  }
}

function chooseKind(kind) {
  state.kind = kind;
  for (const {kind: k} of KINDS) {
    $("kind-" + k).setAttribute("aria-selected", String(k === kind));
    $("list-" + k).hidden = k !== kind;
  }
}

// ---- The format ----

function setFormat(text, options) {
  state.format = text;
  state.configuration = null;
  if (!options || !options.fromTyping) $("format-text").value = text;
  checkFormat();
}

// The format as units: a field or header item with the options right after it, or any other
// token alone. A unit moves and goes as one: an option means something only after its field.
function unitsOf(tokens) {
  const units = [];
  for (let i = 0; i < tokens.length;) {
    let end = i + 1;
    if (tokens[i][0] === "F" || tokens[i][0] === "H") while (end < tokens.length && tokens[end][0] === "X") ++end;
    units.push({start: i, end});
    i = end;
  }
  return units;
}

function unitAt(index) {
  const units = unitsOf(state.tokens.map((t) => t.token));
  const u = units.findIndex((unit) => index >= unit.start && index < unit.end);
  return {units, u};
}

function insertAt(index, token) {
  const tokens = state.tokens.map((t) => t.token);
  tokens.splice(index, 0, token);
  return tokens;
}

function addToken(token) {
  // After the selected token, and after the option of a selected field: a field keeps its option.
  let at = state.selected >= 0 ? state.selected + 1 : state.tokens.length;
  if (state.selected >= 0 && state.tokens[at] && state.tokens[at].token[0] === "X" && token[0] !== "X") ++at;
  state.selected = at;
  setFormat(insertAt(at, token).join(""));
}

// The option of the selected field: after it, in place of an option already there.
function setOption(fieldIndex, option) {
  const tokens = state.tokens.map((t) => t.token);
  const next = tokens[fieldIndex + 1];
  if (next && next[0] === "X") tokens[fieldIndex + 1] = "X" + option;
  else tokens.splice(fieldIndex + 1, 0, "X" + option);
  state.selected = fieldIndex;
  setFormat(tokens.join(""));
}

// An option from the catalogue: the selected field's option, or else a token added as any other.
function chooseOption(code) {
  if (state.selected >= 0) {
    const {units, u} = unitAt(state.selected);
    const start = units[u].start;
    if (state.tokens[start].token[0] === "F") {
      setOption(start, code);
      return;
    }
  }
  addToken("X" + code);
}

// The selected token's unit swapped with the one before (step -1) or after (step 1); the same
// token stays selected. From a token's keys the focus follows the token; from a button it stays on
// the button.
function moveSelected(step, fromToken) {
  const i = state.selected;
  if (i < 0) return;
  const {units, u} = unitAt(i);
  const v = u + step;
  if (v < 0 || v >= units.length) return;
  const tokens = state.tokens.map((t) => t.token);
  const [first, second] = step < 0 ? [units[v], units[u]] : [units[u], units[v]];
  const a = tokens.slice(first.start, first.end);
  const b = tokens.slice(second.start, second.end);
  tokens.splice(first.start, second.end - first.start, ...b, ...a);
  state.selected = (step < 0 ? first.start : first.start + b.length) + (i - units[u].start);
  setFormat(tokens.join(""));
  if (fromToken) focusToken(state.selected);
}

// A field goes with its options; an option goes alone.
function removeSelected(fromToken) {
  const i = state.selected;
  if (i < 0) return;
  const {units, u} = unitAt(i);
  const tokens = state.tokens.map((t) => t.token);
  tokens.splice(i, i === units[u].start ? units[u].end - i : 1);
  state.selected = Math.min(i, tokens.length - 1);
  setFormat(tokens.join(""));
  if (fromToken) focusToken(state.selected);
}

let focusWanted = -1;
function focusToken(i) { focusWanted = i; }

async function checkFormat() {
  const seq = ++state.checkSeq;
  let check;
  try {
    check = await api("/api/check", {format: state.format});
  } catch (e) {
    if (e instanceof ApiError) showVerdict(e.message, false);
    return;
  }
  if (seq !== state.checkSeq) return;
  state.check = check;
  state.tokens = check.tokens;
  if (state.selected >= state.tokens.length) state.selected = state.tokens.length - 1;
  renderTokens();
  schedulePreview();
}

function showVerdict(text, accepted) {
  const v = $("verdict");
  v.textContent = text;
  v.className = "verdict " + (accepted ? "accepted" : "refused");
}

function renderTokens() {
  const check = state.check;
  const list = $("tokens");
  // The row is drawn anew: a token that had the focus gives it to the token now in its place.
  const active = document.activeElement;
  const focusedItem = list.contains(active) ? active.closest("li") : null;
  if (focusWanted < 0 && focusedItem) focusWanted = Number(focusedItem.dataset.index);
  list.replaceChildren();
  // The rest of the selected token's unit is marked too: it moves with it.
  const unit = state.selected >= 0 && state.selected < check.tokens.length ? unitAt(state.selected) : null;
  const inUnit = (i) => unit && i >= unit.units[unit.u].start && i < unit.units[unit.u].end;
  check.tokens.forEach((t, i) => {
    const kind = "FSHX".includes(t.token[0]) ? t.token[0] : "other";
    const item = el("li", {class: "kind-" + kind + (i === state.selected ? " selected" : inUnit(i) ? " in-unit" : "") +
        (t.accepted ? "" : " refused"), "data-index": i});
    const label = t.token + (t.accepted ? "" : " (refused)");
    const button = el("button", {type: "button", title: t.meaning, "aria-label": label + ": " + t.meaning,
      "aria-pressed": String(i === state.selected),
      onclick: () => { state.selected = state.selected === i ? -1 : i; renderTokens(); },
      onkeydown: (e) => {
        if (e.key === "ArrowLeft" && e.altKey) { e.preventDefault(); state.selected = i; moveSelected(-1, true); }
        else if (e.key === "ArrowRight" && e.altKey) { e.preventDefault(); state.selected = i; moveSelected(1, true); }
        else if (e.key === "Delete" || e.key === "Backspace") { e.preventDefault(); state.selected = i; removeSelected(true); }
      },
      onmouseenter: () => highlight(i, true), onmouseleave: () => highlight(i, false),
      onfocus: () => highlight(i, true), onblur: () => highlight(i, false)}, t.token);
    item.append(button);
    if (!t.accepted) item.append(el("span", {class: "refusal", text: t.refusal}));
    list.append(item);
  });
  const focusTarget = list.children[Math.min(focusWanted, list.children.length - 1)];
  if (focusWanted >= 0 && focusTarget) focusTarget.querySelector("button").focus();
  focusWanted = -1;

  const count = $("token-count");
  count.textContent = check.count + " of " + check.maxTokens + " tokens";
  count.classList.toggle("over", check.count > check.maxTokens);

  // What the plug-in did with the barcode: [] and a format the scanner already had change nothing.
  if (check.accepted && check.count === 0) showVerdict("The format is empty: the plug-in accepts " + check.barcode + " with the menu beep and changes nothing, so the scanner keeps the format it had (a fresh scanner its default format).", true);
  else if (check.accepted && !check.formatChanged) showVerdict("Programming accepts this barcode and leaves the scanner's format as it was.", true);
  else if (check.accepted) showVerdict("Programming accepts this format.", true);
  else {
    const at = check.refusedAt === null ? "" : " at token " + (check.refusedAt + 1) + " (" + check.tokens[check.refusedAt].token + ")";
    const why = check.refusedAt === null ? "" : ": " + check.tokens[check.refusedAt].why;
    showVerdict("Programming refuses this format" + at + ": “" + check.reason + "”" + why + ".", false);
  }
  $("barcode-line").replaceChildren("Programming barcode, as checked, previewed and printed: ", el("code", {text: check.barcode}),
    check.changes.length ? " (" + check.changes.join("; ") + ")" : "");
  const {units, u} = state.selected >= 0 ? unitAt(state.selected) : {units: [], u: -1};
  $("move-left").disabled = u <= 0;
  $("move-right").disabled = u < 0 || u >= units.length - 1;
  $("remove-token").disabled = state.selected < 0;
  // A button that can no longer be used hands the focus to the selected token, or the format.
  if (active && active.disabled && active.closest(".token-actions")) {
    if (list.children[state.selected]) list.children[state.selected].querySelector("button").focus();
    else $("format-text").focus();
  }
  renderOptions();
  renderProgramState();
}

function renderOptions() {
  const box = $("options");
  // Drawn anew: an option that had the focus keeps it.
  const focused = box.contains(document.activeElement) ? document.activeElement.dataset.option : undefined;
  box.replaceChildren();
  const i = state.selected;
  if (i < 0 || !state.catalogue) return;
  let fieldIndex = i;
  if (state.tokens[i].token[0] === "X" && i > 0) fieldIndex = i - 1;
  const token = state.tokens[fieldIndex].token;
  if (token[0] !== "F") return;
  const field = state.catalogue.fields.find((f) => "F" + f.code === token);
  if (!field) return;
  if (!field.options.length) {
    box.append(el("p", {class: "hint", text: token + " (" + field.element + ") takes no option."}));
    return;
  }
  const next = state.tokens[fieldIndex + 1];
  const current = next && next.token[0] === "X" ? next.token.slice(1) : "";
  const list = el("ul");
  field.options.forEach((code, k) => {
    list.append(el("li", null, el("button", {type: "button", class: "entry" + (code === current ? " chosen" : ""),
      "data-option": code, "aria-pressed": String(code === current), onclick: () => setOption(fieldIndex, code)},
      el("span", {class: "code", text: "X" + code}), el("span", {text: field.optionMeanings[k]}))));
  });
  box.append(el("h3", {text: "Options for " + token + " (" + field.element + ", " + field.meaning + ")"}), list);
  const again = focused === undefined ? null : box.querySelector('[data-option="' + focused + '"]');
  if (again) again.focus();
}

// Hovering a token lights the parts of the outputs it made, and the other way round.
function highlight(index, on) {
  for (const node of document.querySelectorAll('.output .part[data-token="' + index + '"]')) node.classList.toggle("hot", on);
  const item = $("tokens").children[index];
  if (item) item.classList.toggle("hot", on);
}

// ---- Barcodes and the preview ----

function renderBarcodeList() {
  const list = $("barcode-list");
  list.replaceChildren();
  state.barcodes.forEach((b, i) => {
    const box = el("input", {type: "checkbox", id: "barcode-" + i, checked: b.chosen,
      onchange: (e) => { b.chosen = e.target.checked; schedulePreview(); }});
    const label = el("label", {for: "barcode-" + i}, box, b.name);
    const wrap = el("span", null, label);
    if (b.sample === undefined) {
      wrap.append(el("button", {type: "button", class: "remove", "aria-label": "Remove " + b.name,
        onclick: () => { state.barcodes.splice(i, 1); renderBarcodeList(); schedulePreview(); }}, "remove"));
    }
    list.append(wrap);
  });
}

function schedulePreview() {
  clearTimeout(state.previewTimer);
  state.previewTimer = setTimeout(runPreview, 120);
}

// The chosen barcodes that fit in one preview, in order, and those that would take it past one of
// the server's limits (how many, their bytes together, the request): these are named, and the
// others still previewed.
function previewRequest(chosen) {
  const body = state.configuration ? {configuration: state.configuration.base64, barcodes: []} :
    {format: state.format, barcodes: []};
  let size = byteLength(JSON.stringify(body));
  let bytes = 0;
  const left = [];
  for (const b of chosen) {
    const item = b.sample !== undefined ? {sample: b.sample} : {name: b.name, base64: b.base64};
    const more = byteLength(JSON.stringify(item)) + (body.barcodes.length ? 1 : 0);
    const length = base64Bytes(b.base64);
    if (body.barcodes.length >= limit("previewBarcodes") || bytes + length > limit("previewBytes") ||
        size + more > limit("request")) {
      left.push(b);
      continue;
    }
    body.barcodes.push(item);
    size += more;
    bytes += length;
  }
  return {body, left};
}

async function runPreview() {
  const chosen = state.barcodes.filter((b) => b.chosen);
  const {body, left} = previewRequest(chosen);
  const seq = ++state.previewSeq;
  let preview;
  try {
    preview = await api("/api/preview", body);
  } catch (e) {
    if (!(e instanceof ApiError)) return;
    // A barcode the server cannot take is named by the page's name for it.
    const sent = chosen.filter((b) => !left.includes(b));
    const message = e.message.replace(/^barcode ([0-9]+)(?! \()/, (m, n) => (sent[n - 1] ? sent[n - 1].name : m));
    $("results").replaceChildren(el("p", {class: "upload-state problem", text: message}));
    return;
  }
  if (seq !== state.previewSeq) return;
  state.preview = preview;
  renderPreview(preview, chosen.length, left);
}

function beeps(list) {
  return list.map((b) => el("span", {class: "beep " + (b === "error" ? "error" : b === "menu" ? "menu" : "other"),
    text: b === "error" ? "error beep" : b === "menu" ? "menu beep" : "beep " + b}));
}

// The console as the simulator shows it, a new line after each line feed.
function consoleBlock(readable, open) {
  if (!readable) return null;
  return el("details", {class: "console", open: open}, el("summary", {text: "Console"}),
    el("pre", {class: "console", text: readable.replaceAll("<LF>", "<LF>\n")}));
}

function outputBlock(r) {
  const out = el("div", {class: "output", "aria-label": "Output of " + r.name});
  const units = r.readable;
  const ends = r.tokenEnds;
  const tokens = state.tokens;
  const addUnits = (node, from, to) => {
    for (let k = from; k < to; ++k) {
      const u = units[k];
      node.append(u.length > 1 ? el("span", {class: "ctl", text: u}) : u);
    }
  };
  if (!ends) {
    addUnits(out, 0, units.length);
    return out;
  }
  // A field's part runs over its option too: the option rewrites the field.
  let start = 0;
  for (let i = 0; i < ends.length; ++i) {
    let last = i;
    const kind = tokens[i] ? tokens[i].token[0] : "";
    if ((kind === "F" || kind === "H") && tokens[i + 1] && tokens[i + 1].token[0] === "X") last = i + 1;
    const end = ends[last];
    if (end > start || kind === "F") {
      const part = el("span", {class: "part" + (kind === "F" || kind === "H" ? " field" : ""), "data-token": i,
        title: tokens[i] ? tokens[i].token + ": " + tokens[i].meaning : ""});
      addUnits(part, start, end);
      part.addEventListener("mouseenter", () => highlight(i, true));
      part.addEventListener("mouseleave", () => highlight(i, false));
      out.append(part);
    }
    start = end;
    i = last;
  }
  return out;
}

function renderPreview(p, count, left) {
  const prog = $("programming");
  prog.replaceChildren();
  if (!p.programming) {
    // Nothing programmed: the scanner started from the configuration file.
    const c = p.configuration;
    prog.append(el("p", null, el("strong", {text: "Started from the configuration file " + (state.configuration ? state.configuration.name : "") + ": "}),
      el("span", {class: c.enabled ? "accepted" : "refused", text: c.says})), consoleBlock(p.start.readableConsole, false));
  } else {
    const ok = p.programming.result === 0;
    const unchanged = ok && state.check && state.check.barcode === p.barcode && !state.check.formatChanged;
    prog.append(el("p", null, el("strong", null, "Programming barcode ", el("code", {text: p.barcode}), ": "),
      el("span", {class: ok ? "accepted" : "refused", text: !ok ? "refused; the scanner keeps the format it had (the default)" :
        unchanged ? "accepted; nothing changes: the scanner keeps the format it had (the default)" : "accepted"}),
      " ", ...beeps(p.programming.beeps)), consoleBlock(p.programming.readableConsole, !ok));
  }

  const results = $("results");
  results.replaceChildren();
  if (!count) results.append(el("p", {class: "hint", text: "Choose or add barcodes to see what the plug-in makes of them."}));
  for (const r of p.results) {
    const edited = r.result === 0 && !r.untouched;
    const refused = r.result !== 0;
    const box = el("article", {class: "result" + (refused ? " refused" : "")},
      el("h3", null, r.name, el("span", {class: "state", text: refused ? "refused: the barcode is passed on as it came" :
        edited ? "edited, " + r.length + (r.length === 1 ? " code unit" : " code units") : "left as it came"})));
    if (r.beeps.length) box.append(el("p", null, ...beeps(r.beeps)));
    if (edited) box.append(outputBlock(r));
    box.append(consoleBlock(r.readableConsole, refused));
    results.append(box);
  }
  for (const b of left) {
    results.append(el("article", {class: "result refused"}, el("h3", null, b.name,
      el("span", {class: "state", text: "not previewed: a preview takes at most " + limit("previewBarcodes") +
        " barcodes of " + kib(limit("previewBytes")) + " together; choose fewer to see it"}))));
  }
  if (p.violations.length) results.append(el("p", {class: "upload-state problem", text: "The plug-in broke a host rule: " + p.violations.join("; ")}));
}

function uploadState(text, problem) {
  const s = $("upload-state");
  s.textContent = text;
  s.classList.toggle("problem", !!problem);
}

// ---- The server's limits, as /api/catalogue gives them ----

// request: a JSON request's bytes; picture: a picture's; barcode: one barcode's; previewBarcodes
// and previewBytes: a preview's barcodes, and their bytes together.
function limit(name) {
  const limits = state.catalogue && state.catalogue.limits;
  return limits && limits[name] !== undefined ? limits[name] : Infinity;
}

function base64Bytes(text) {
  return Math.floor(text.length / 4) * 3 - (text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0);
}

function byteLength(text) {
  return new TextEncoder().encode(text).length;
}

function kib(bytes) {
  if (bytes >= 1024 * 1024) return (bytes / (1024 * 1024)).toFixed(bytes % (1024 * 1024) ? 1 : 0) + " MiB";
  return (bytes / 1024).toFixed(bytes % 1024 ? 1 : 0) + " KiB";
}

function tooLarge(file, most, what) {
  return file.name + " is " + kib(file.size) + ", more than the " + kib(most) + " " + what + " may be: not sent";
}

function readFileBytes(file) {
  return file.arrayBuffer().then((b) => new Uint8Array(b));
}

function addBarcode(name, base64) {
  state.barcodes.push({name, base64, chosen: true});
}

async function addBarcodeFiles(files) {
  const problems = [];
  let added = 0;
  for (const file of files) {
    if (file.size > limit("barcode")) {
      problems.push(tooLarge(file, limit("barcode"), "a barcode file"));
      continue;
    }
    addBarcode(file.name, bytesToBase64(await readFileBytes(file)));
    ++added;
  }
  const done = added === 1 ? "1 barcode file added" : added + " barcode files added";
  uploadState(done + (problems.length ? "; " + problems.join("; ") : "") + ".", problems.length);
  renderBarcodeList();
  schedulePreview();
}

async function addDescriptions(files) {
  const problems = [];
  for (const file of files) {
    const text = bytesToText(await readFileBytes(file));
    if (byteLength(JSON.stringify({description: text})) > limit("request")) {
      problems.push(file.name + " makes a request larger than the studio's limit of " + kib(limit("request")) + ": not sent");
      continue;
    }
    try {
      const built = await api("/api/build", {description: text});
      addBarcode(file.name, built.base64);
    } catch (e) {
      problems.push(file.name + ": " + e.message);
    }
  }
  uploadState(problems.length ? problems.join("; ") : "Descriptions added.", problems.length);
  renderBarcodeList();
  schedulePreview();
}

async function addPictures(files) {
  const notes = [];
  let problem = false;
  for (const file of files) {
    if (file.size > limit("picture")) {
      notes.push(tooLarge(file, limit("picture"), "a picture"));
      problem = true;
      continue;
    }
    const bytes = await readFileBytes(file);
    let answer;
    try {
      const response = await request("/api/decode", {method: "POST", headers: {"Content-Type": file.type || "application/octet-stream"}, body: bytes});
      answer = await response.json();
      if (!response.ok) throw new ApiError(response.status, answer);
    } catch (e) {
      notes.push(file.name + ": " + e.message);
      problem = true;
      continue;
    }
    const found = answer.barcodes;
    if (!found.length) {
      notes.push(file.name + ": no barcode found in the picture");
      problem = true;
    }
    found.forEach((b, i) => addBarcode(file.name + (found.length > 1 ? " #" + (i + 1) : "") + " (" + b.symbology + ")", b.base64));
    if (found.length) notes.push(file.name + ": " + found.length + (found.length === 1 ? " barcode" : " barcodes"));
  }
  uploadState(notes.join("; "), problem);
  renderBarcodeList();
  schedulePreview();
}

// A configuration file, as the plug-in's own start-up reads it: the preview starts a scanner from
// it, and its format goes into the format box, where changing it previews programming instead.
async function loadConfiguration(file) {
  const base64 = bytesToBase64(await readFileBytes(file));
  let read;
  try {
    read = await api("/api/config", {file: base64});
  } catch (e) {
    $("config-state").textContent = file.name + ": " + e.message;
    return;
  }
  state.selected = -1;
  setFormat(read.format);
  state.configuration = {name: file.name, base64};
  const s = $("config-state");
  s.textContent = "With " + file.name + " a scanner starts " + read.says + ". The preview shows that scanner; changing the format previews programming it instead.";
  s.classList.toggle("problem", !read.enabled);
}

// ---- Program the scanners ----

function formatUsable() {
  return state.check && state.check.accepted && state.check.count > 0;
}

function renderProgramState() {
  const usable = formatUsable();
  for (const id of ["show-sheet", "download-sheet", "download-sheet-pdf", "download-barcodes", "download-config"]) $(id).disabled = !usable;
  $("program-state").textContent = usable ? "Print the sheet and scan it, or put the configuration file on the scanners." :
    "The programming sheet is made for a format that programming accepts.";
}

async function sheetHtml() {
  const blob = await api("/api/sheet", {format: state.format});
  return blob.text();
}

async function showSheet() {
  let html;
  try {
    html = await sheetHtml();
  } catch (e) {
    $("program-state").textContent = e.message;
    return;
  }
  const doc = new DOMParser().parseFromString(html, "text/html");
  $("sheet").replaceChildren(...Array.from(doc.body.childNodes).map((n) => document.importNode(n, true)));
  $("sheet-view").hidden = false;
  document.body.classList.add("printing");
  $("print-sheet").focus();
}

function closeSheet() {
  $("sheet-view").hidden = true;
  document.body.classList.remove("printing");
  $("show-sheet").focus();
}

// The start of a downloaded file's name: the format as the check cut it, in letters, digits and
// underscores only. A long format keeps its first tokens and a digest of the whole, so that two
// formats never share a name and no name is too long for a file system.
function fileStem(format) {
  const safe = format.replace(/[^A-Za-z0-9]+/g, "_").replace(/^_+|_+$/g, "") || "format";
  if (safe.length <= 48) return safe;
  let hash = 0x811c9dc5;  // FNV-1a, 32 bits
  for (let i = 0; i < format.length; ++i) hash = Math.imul(hash ^ format.charCodeAt(i), 0x01000193) >>> 0;
  return safe.slice(0, 36) + "_" + hash.toString(16).padStart(8, "0");
}

function download(name, blob) {
  const url = URL.createObjectURL(blob);
  const a = el("a", {href: url, download: name});
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

async function downloadSheet() {
  try {
    const stem = fileStem(state.check.format);
    download(stem + "-sheet.html", new Blob([await sheetHtml()], {type: "text/html"}));
  } catch (e) {
    $("program-state").textContent = e.message;
  }
}

async function downloadSheetPdf() {
  try {
    download(fileStem(state.check.format) + "-sheet.pdf", await api("/api/sheet.pdf", {format: state.format}));
  } catch (e) {
    $("program-state").textContent = e.message;
  }
}

async function listBarcodePngs() {
  let answer;
  const stem = fileStem(state.check.format);
  try {
    answer = await api("/api/barcodes", {format: state.format});
  } catch (e) {
    $("program-state").textContent = e.message;
    return;
  }
  const list = $("png-links");
  list.replaceChildren();
  answer.barcodes.forEach((b, i) => {
    const name = stem + "-" + String(i + 1).padStart(2, "0") + ".png";
    const url = URL.createObjectURL(new Blob([base64ToBytes(b.png)], {type: "image/png"}));
    list.append(el("li", null, el("a", {href: url, download: name, text: name}), " " + b.text + ": " + b.meaning));
  });
}

async function downloadConfig() {
  try {
    download("VellAAMVACodes", await api("/api/config", {format: state.format}));
  } catch (e) {
    $("program-state").textContent = e.message;
  }
}

// ---- Start ----

async function start() {
  $("search").addEventListener("input", renderCatalogue);
  const kinds = KINDS.map((k) => k.kind);
  kinds.forEach((k, i) => {
    const tab = $("kind-" + k);
    tab.addEventListener("click", () => chooseKind(k));
    // The tabs as a tab list: the arrow keys go from one to the next.
    tab.addEventListener("keydown", (e) => {
      if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
      e.preventDefault();
      const next = kinds[(i + (e.key === "ArrowRight" ? 1 : kinds.length - 1)) % kinds.length];
      chooseKind(next);
      $("kind-" + next).focus();
    });
  });
  $("skip").addEventListener("click", (e) => { e.preventDefault(); $("format-text").focus(); });
  $("move-left").addEventListener("click", () => moveSelected(-1, false));
  $("move-right").addEventListener("click", () => moveSelected(1, false));
  $("remove-token").addEventListener("click", () => removeSelected(false));
  $("clear-format").addEventListener("click", () => { state.selected = -1; setFormat(""); });
  $("format-text").addEventListener("input", (e) => { state.selected = -1; setFormat(e.target.value, {fromTyping: true}); });
  $("config-file").addEventListener("change", (e) => { if (e.target.files[0]) loadConfiguration(e.target.files[0]); e.target.value = ""; });
  $("barcode-files").addEventListener("change", (e) => { addBarcodeFiles(Array.from(e.target.files)); e.target.value = ""; });
  $("description-files").addEventListener("change", (e) => { addDescriptions(Array.from(e.target.files)); e.target.value = ""; });
  $("picture-files").addEventListener("change", (e) => { addPictures(Array.from(e.target.files)); e.target.value = ""; });
  $("show-sheet").addEventListener("click", showSheet);
  $("close-sheet").addEventListener("click", closeSheet);
  $("print-sheet").addEventListener("click", () => window.print());
  $("download-sheet").addEventListener("click", downloadSheet);
  $("download-sheet-pdf").addEventListener("click", downloadSheetPdf);
  $("download-barcodes").addEventListener("click", listBarcodePngs);
  $("download-config").addEventListener("click", downloadConfig);
  document.addEventListener("keydown", (e) => { if (e.key === "Escape" && !$("sheet-view").hidden) closeSheet(); });
  watchServer();

  try {
    state.catalogue = await api("/api/catalogue");
    const samples = await api("/api/samples");
    state.barcodes = samples.samples.map((s) => ({name: s.name, base64: s.base64, sample: s.sample, chosen: true}));
  } catch (e) {
    $("server-state").textContent = "The studio server did not answer: " + e.message;
    return;
  }
  $("server-state").textContent = "Connected to the studio server.";
  renderCatalogue();
  renderBarcodeList();
  // A first format to start from: the registration expiry date as MM/DD/YYYY, make and model year.
  setFormat("F1CX05S09F25S09F26");
}

document.addEventListener("DOMContentLoaded", start);
