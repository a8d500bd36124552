// The format studio's page. The server does the work with the plug-in's own code: this page
// keeps the format the user edits, sends it whole to the server to be checked and run on the
// chosen barcodes, and shows the answers. Nothing here decides what programming accepts.
"use strict";

const state = {
  catalogue: null,
  text: "",           // the format as the user last made it: typed text, or the tokens back to back
  tokens: [],         // the page's own tokens of that text; every edit works on them
  tokensKnown: true,  // false while typed text waits for the check to cut it into tokens
  pending: [],        // edits made while the tokens were not known, applied in order once they are
  check: null,        // the check answer for the text shown, or null while it is awaited
  checked: null,      // the last check answer whatever text it was for, and its text and tokens
  selected: -1,       // the selected token, -1 for none
  barcodes: [],       // {name, base64, chosen, sample}
  sheetTest: null,    // the barcode the sheet is tested on (one of barcodes), null for automatic
  kind: "fields",
  serverGone: false,
  previewSeq: 0,
  previewTimer: 0,
  preview: null,
  configuration: null,  // a loaded configuration file the preview starts from, until the format changes
};

// The format that a first-time user can start from: the registration expiry date as MM/DD/YYYY,
// the make and the model year, each after a tab.
const EXAMPLE = ["F1C", "X05", "S09", "F25", "S09", "F26"];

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

// ---- Lists as one Tab stop ----

// A list is one Tab stop: the arrow keys move the focus between its entries (Home and End to its
// ends), and Tab leaves it; coming back, the focus lands on the entry last used.
function makeRoving(container, selector) {
  container.addEventListener("keydown", (e) => {
    if (e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey) return;
    const items = Array.from(container.querySelectorAll(selector));
    const at = items.indexOf(e.target);
    if (at < 0) return;
    let to;
    if (e.key === "ArrowDown" || e.key === "ArrowRight") to = Math.min(at + 1, items.length - 1);
    else if (e.key === "ArrowUp" || e.key === "ArrowLeft") to = Math.max(at - 1, 0);
    else if (e.key === "Home") to = 0;
    else if (e.key === "End") to = items.length - 1;
    else return;
    e.preventDefault();
    items[to].focus();
  });
  container.addEventListener("focusin", (e) => {
    const item = e.target.closest(selector);
    if (item && container.contains(item)) settleRoving(container, selector, item);
  });
}

function rovingKey(item) {
  return item.dataset.token || item.dataset.option || item.dataset.index || "";
}

// One entry of the list takes the Tab stop: `wanted` if given, else the one last used, else the
// first.
function settleRoving(container, selector, wanted) {
  const items = Array.from(container.querySelectorAll(selector));
  if (wanted) container.dataset.current = rovingKey(wanted);
  const current = items.find((item) => rovingKey(item) === container.dataset.current) || items[0];
  for (const item of items) item.tabIndex = item === current ? 0 : -1;
}

// A list drawn anew: the entry that had the focus keeps it, and the Tab stop stays where it was.
function replaceList(container, nodes) {
  const active = document.activeElement;
  const focused = container.contains(active) ? rovingKey(active) : null;
  container.replaceChildren(...nodes);
  const again = focused ? Array.from(container.querySelectorAll("button.entry")).find((b) => rovingKey(b) === focused) : null;
  settleRoving(container, "button.entry", again);
  if (again) again.focus();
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

function fieldOf(token) {
  return state.catalogue && token ? state.catalogue.fields.find((f) => "F" + f.code === token) : undefined;
}

function fieldEntries(matches) {
  const nodes = [];
  let group = null;
  let subfile = "";
  let count = 0;
  for (const f of state.catalogue.fields) {
    const token = "F" + f.code;
    if (!matches(token, f.code, f.element, f.meaning, f.subfile, f.subfileName)) continue;
    if (f.subfile !== subfile) {
      subfile = f.subfile;
      group = el("ul");
      nodes.push(el("h3", {text: f.subfileName + " (" + f.subfile + ")"}), group);
    }
    const takes = f.options.length ? "options " + f.options.join(", ") : "takes no option";
    group.append(entryButton(token, f.element, f.meaning, takes, () => addToken(token)));
    ++count;
  }
  return {nodes, count};
}

// The options, those the field an option would go to takes first, in its own words; the others
// apart and dimmed, since programming refuses them after that field.
function optionEntries(matches) {
  const target = optionTarget(state.tokens);
  const field = target >= 0 ? fieldOf(state.tokens[target]) : undefined;
  const taken = el("ul");
  // With no field to go to, every option is listed alike.
  const others = el("ul", {class: field ? "dim" : ""});
  for (const item of state.catalogue.options) {
    const token = "X" + item.code;
    const k = field ? field.options.indexOf(item.code) : -1;
    if (!matches(token, item.code, item.meaning, k >= 0 ? field.optionMeanings[k] : "")) continue;
    (k >= 0 ? taken : others).append(entryButton(token, "", k >= 0 ? field.optionMeanings[k] : item.meaning, "",
      () => chooseOption(item.code)));
  }
  const count = taken.children.length + others.children.length;
  if (!field) {
    return {nodes: [el("p", {class: "hint", text: "Select a field in the format to see the options it takes: " +
      "an option goes right after its field."}), others], count};
  }
  const name = "F" + field.code + " (" + field.element + ", " + field.meaning + ")";
  const nodes = [];
  if (field.options.length) nodes.push(el("h3", {text: "Options " + name + " takes"}), taken);
  else nodes.push(el("p", {class: "hint", text: name + " takes no option."}));
  if (others.children.length) {
    nodes.push(el("h3", {class: "dim", text: "Options F" + field.code + " does not take (programming refuses them after it)"}), others);
  }
  return {nodes, count};
}

function codeEntries(letter, items, matches) {
  const list = el("ul");
  for (const item of items) {
    const token = letter + item.code;
    if (matches(token, item.code, item.meaning)) list.append(entryButton(token, "", item.meaning, "", () => addToken(token)));
  }
  return {nodes: [list], count: list.children.length};
}

// Every list is searched; each says so when nothing of it matches, and its tab counts its matches,
// so that a match in another list is never out of sight. The options tab names the field its
// options are for; when only that field changes, only the options list is drawn anew, so that
// the entry of another list just used stays as it was.
function renderCatalogue(optionsOnly) {
  const c = state.catalogue;
  if (!c) return;
  const typed = $("search").value.trim();
  const query = typed.toLowerCase();
  const matches = (...texts) => !query || texts.some((t) => t.toLowerCase().includes(query));
  const lists = {
    fields: fieldEntries(matches),
    options: optionEntries(matches),
    separators: codeEntries("S", c.separators, matches),
    header: codeEntries("H", c.header, matches),
  };
  const target = optionTarget(state.tokens);
  state.optionsFor = target >= 0 ? state.tokens[target] : "";
  for (const k of KINDS) {
    const found = lists[k.kind].count;
    const title = k.title + (k.kind === "options" && state.optionsFor ? " for " + state.optionsFor : "");
    $("kind-" + k.kind).textContent = title + (query ? " (" + found + ")" : "");
    if (optionsOnly && k.kind !== "options") continue;
    if (found) {
      replaceList($("list-" + k.kind), lists[k.kind].nodes);
      continue;
    }
    const elsewhere = KINDS.filter((o) => lists[o.kind].count).map((o) => o.title + " (" + lists[o.kind].count + ")");
    replaceList($("list-" + k.kind), [el("p", {class: "hint no-match",
      text: k.none + " “" + typed + "”" + (elsewhere.length ? "; see " + elsewhere.join(", ") + "." : ".")})]);
  }
}

function chooseKind(kind) {
  state.kind = kind;
  for (const {kind: k} of KINDS) {
    $("kind-" + k).setAttribute("aria-selected", String(k === kind));
    $("kind-" + k).tabIndex = k === kind ? 0 : -1;
    $("list-" + k).hidden = k !== kind;
  }
}

// ---- The format: the page's own tokens ----

// A text from outside the token row (typed, or read from a configuration file): the check cuts
// it into tokens as programming does, and edits made meanwhile wait for that cut.
function setText(text, fromTyping) {
  state.text = text;
  state.tokensKnown = false;
  state.cutFailed = null;
  state.configuration = null;
  if (!fromTyping) $("format-text").value = text;
  checkFormat();
  renderEditor();
}

// Every edit works on the page's own tokens, at once, and the whole format is then sent to be
// checked: a burst of clicks builds each edit on the one before, whatever the answers' delay.
// Only while typed text waits for its cut do edits wait, in order.
function edit(change) {
  if (state.cutFailed) {
    showVerdict(state.cutFailed + " Change the format text or clear the format first.", false);
    return;
  }
  state.pending.push(change);
  if (state.tokensKnown) applyEdits();
}

function applyEdits() {
  const changes = state.pending.splice(0);
  if (!changes.length) return;
  for (const change of changes) change(state.tokens);
  state.text = state.tokens.join("");
  state.configuration = null;
  $("format-text").value = state.text;
  checkFormat();
  renderEditor();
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

function unitAt(tokens, index) {
  const units = unitsOf(tokens);
  const u = units.findIndex((unit) => index >= unit.start && index < unit.end);
  return {units, u};
}

// The field an option chosen now goes to: the selected token's field, or with nothing selected
// the last unit's; -1 when that unit is no field.
function optionTarget(tokens) {
  const units = unitsOf(tokens);
  const unit = state.selected >= 0 ? units.find((u) => state.selected >= u.start && state.selected < u.end) : units[units.length - 1];
  return unit && tokens[unit.start][0] === "F" ? unit.start : -1;
}

// After the selected token, and after the options of a selected field: a field keeps its option.
function addToken(token) {
  edit((tokens) => {
    let at = state.selected >= 0 && state.selected < tokens.length ? state.selected + 1 : tokens.length;
    if (token[0] !== "X") while (at < tokens.length && tokens[at][0] === "X") ++at;
    tokens.splice(at, 0, token);
    state.selected = at;
  });
}

// An option: the option of the field it would go to, in place of the one it had, or else a
// token added as any other.
function chooseOption(code) {
  edit((tokens) => {
    const field = optionTarget(tokens);
    if (field < 0) {
      const at = state.selected >= 0 && state.selected < tokens.length ? state.selected + 1 : tokens.length;
      tokens.splice(at, 0, "X" + code);
      state.selected = at;
      return;
    }
    const next = tokens[field + 1];
    if (next && next[0] === "X") tokens[field + 1] = "X" + code;
    else tokens.splice(field + 1, 0, "X" + code);
    state.selected = field;
  });
}

// The selected token's unit swapped with the one before (step -1) or after (step 1); the same
// token stays selected. From a token's keys the focus follows the token; from a button it stays on
// the button.
function moveSelected(step, fromToken, at) {
  edit((tokens) => {
    const i = at === undefined ? state.selected : at;
    if (i < 0 || i >= tokens.length) return;
    state.selected = i;
    const {units, u} = unitAt(tokens, i);
    const v = u + step;
    if (v < 0 || v >= units.length) return;
    const [first, second] = step < 0 ? [units[v], units[u]] : [units[u], units[v]];
    const a = tokens.slice(first.start, first.end);
    const b = tokens.slice(second.start, second.end);
    tokens.splice(first.start, second.end - first.start, ...b, ...a);
    state.selected = (step < 0 ? first.start : first.start + b.length) + (i - units[u].start);
    if (fromToken) focusWanted = state.selected;
  });
}

// A field goes with its options; an option goes alone.
function removeSelected(fromToken, at) {
  edit((tokens) => {
    const i = at === undefined ? state.selected : at;
    if (i < 0 || i >= tokens.length) return;
    const {units, u} = unitAt(tokens, i);
    tokens.splice(i, i === units[u].start ? units[u].end - i : 1);
    state.selected = Math.min(i, tokens.length - 1);
    if (fromToken) focusWanted = state.selected;
  });
}

// A new format whatever the one before was: made at once, even while typed text waits for its cut.
function replaceFormat(tokens, selected) {
  state.pending = [];
  state.cutFailed = null;
  state.tokensKnown = true;
  state.tokens = tokens.slice();
  state.selected = selected;
  edit(() => {});
}

function clearFormat() {
  replaceFormat([], -1);
}

function tryExample() {
  focusWanted = 0;
  replaceFormat(EXAMPLE, -1);
}


let focusWanted = -1;

// The check of the text as it is now; an answer for a text the user has since changed is
// dropped (the newer text's check is on its way).
async function checkFormat() {
  const text = state.text;
  state.check = null;
  let check;
  try {
    check = await api("/api/check", {format: text});
  } catch (e) {
    if (text !== state.text || !(e instanceof ApiError)) return;
    if (!state.tokensKnown) {
      // Typed text the server cannot cut: edits waiting for its tokens cannot be made.
      const dropped = state.pending.splice(0).length;
      state.cutFailed = "The format text cannot be checked: " + e.message + "." +
        (dropped ? " " + dropped + (dropped === 1 ? " edit" : " edits") + " not made." : "");
    }
    showVerdict(state.cutFailed || e.message, false);
    return;
  }
  if (text !== state.text) return;
  state.check = check;
  state.tokens = check.tokens.map((t) => t.token);
  state.tokensKnown = true;
  if (state.selected >= state.tokens.length) state.selected = state.tokens.length - 1;
  renderEditor();
  schedulePreview(check, text);
  applyEdits();
}

function showVerdict(text, accepted) {
  const v = $("verdict");
  v.textContent = text;
  v.className = "verdict " + (accepted === null ? "checking" : accepted ? "accepted" : "refused");
}

// The plug-in's console line as people read it: without the plug-in's name before " - ", and
// without the blanks and line end around it.
function plainWords(line) {
  return (line || "").trim().replace(/^[A-Za-z0-9_]+ - /, "").trim();
}

function sentence(words) {
  if (!words) return "";
  const text = words[0].toUpperCase() + words.slice(1);
  return /[.!?]$/.test(text) ? text : text + ".";
}

// A barcode that does not end with its closing bracket: the row marks where it ends.
function unclosed(check) {
  return !check.barcode.endsWith("]");
}

function renderEditor() {
  renderTokens();
  renderVerdict();
  const {units, u} = state.selected >= 0 ? unitAt(state.tokens, state.selected) : {units: [], u: -1};
  const active = document.activeElement;
  $("move-left").disabled = u <= 0;
  $("move-right").disabled = u < 0 || u >= units.length - 1;
  $("remove-token").disabled = state.selected < 0;
  // A button that can no longer be used hands the focus to the selected token, or the format.
  if (active && active.disabled && active.closest(".token-actions")) {
    const item = $("tokens").children[state.selected];
    if (item && item.querySelector("button")) item.querySelector("button").focus();
    else $("format-text").focus();
  }
  $("start-here").hidden = !(state.tokensKnown && state.tokens.length === 0 && !state.text.trim());
  renderOptions();
  renderProgramState();
  const target = optionTarget(state.tokens);
  if ((target >= 0 ? state.tokens[target] : "") !== state.optionsFor) renderCatalogue(true);
}

function renderVerdict() {
  const check = state.check;
  if (!check) {
    if (state.cutFailed) showVerdict(state.cutFailed, false);
    else showVerdict("Checking the format…", null);
    return;
  }
  $("barcode-line").replaceChildren("Programming barcode, as checked, previewed and printed: ", el("code", {text: check.barcode}),
    check.changes.length ? " (" + check.changes.join("; ") + ")" : "");
  // What the plug-in did with the barcode: [] and a format the scanner already had change nothing.
  if (check.accepted && check.count === 0) showVerdict("The format is empty: the plug-in accepts " + check.barcode + " with the menu beep and changes nothing, so the scanner keeps the format it had (a fresh scanner its default format).", true);
  else if (check.accepted && !check.formatChanged) showVerdict("Programming accepts this barcode and leaves the scanner's format as it was.", true);
  else if (check.accepted) showVerdict("Programming accepts this format.", true);
  else if (check.refusedAt !== null) {
    const t = check.tokens[check.refusedAt];
    showVerdict("Programming refuses this format at token " + (check.refusedAt + 1) + " (" + t.token + "): " +
      sentence(plainWords(check.reason)) + (t.why ? " " + sentence(t.why) : ""), false);
  } else {
    const why = unclosed(check) ? " The barcode has no closing ]: the row marks where it ends." :
      check.count > check.maxTokens ? " It has " + check.count + " tokens, more than " + check.maxTokens + "." : "";
    showVerdict("Programming refuses this barcode as a whole: " + sentence(plainWords(check.reason)) + why, false);
  }
}

// One token of the row. The row keeps its items from one drawing to the next, so that a click or
// the focus on a token is never lost to an answer arriving; each item reads its place when used.
function tokenItem() {
  const button = el("button", {type: "button"});
  const index = () => Number(button.dataset.index);
  button.addEventListener("click", () => {
    const i = index();
    state.selected = state.selected === i ? -1 : i;
    renderEditor();
  });
  button.addEventListener("keydown", (e) => {
    const i = index();
    if (e.key === "ArrowLeft" && e.altKey) { e.preventDefault(); moveSelected(-1, true, i); }
    else if (e.key === "ArrowRight" && e.altKey) { e.preventDefault(); moveSelected(1, true, i); }
    else if (e.key === "Delete" || e.key === "Backspace") { e.preventDefault(); removeSelected(true, i); }
  });
  button.addEventListener("mouseenter", () => highlight(index(), true));
  button.addEventListener("mouseleave", () => highlight(index(), false));
  button.addEventListener("focus", () => highlight(index(), true));
  button.addEventListener("blur", () => highlight(index(), false));
  return el("li", null, button);
}

function renderTokens() {
  const check = state.check;
  const list = $("tokens");
  const tokens = state.tokens;
  const oldEnd = list.querySelector(".end-mark");
  if (oldEnd) oldEnd.remove();
  while (list.children.length > tokens.length) list.lastElementChild.remove();
  // The rest of the selected token's unit is marked too: it moves with it.
  const unit = state.selected >= 0 && state.selected < tokens.length ? unitAt(tokens, state.selected) : null;
  const inUnit = (i) => unit && i >= unit.units[unit.u].start && i < unit.units[unit.u].end;
  list.classList.toggle("checking", !check);
  tokens.forEach((token, i) => {
    if (!list.children[i]) list.append(tokenItem());
    const item = list.children[i];
    const verdict = check ? check.tokens[i] : undefined;
    const refused = verdict && !verdict.accepted;
    const kind = "FSHX".includes(token[0]) ? token[0] : "other";
    item.className = "kind-" + kind + (i === state.selected ? " selected" : inUnit(i) ? " in-unit" : "") + (refused ? " refused" : "");
    item.dataset.index = i;
    const button = item.firstElementChild;
    button.textContent = token;
    button.dataset.index = i;
    button.title = verdict ? verdict.meaning : "";
    button.setAttribute("aria-label", token + (refused ? " (refused)" : "") + (verdict ? ": " + verdict.meaning : ""));
    button.setAttribute("aria-pressed", String(i === state.selected));
    let line = item.querySelector(".refusal");
    if (refused && !line) item.append(line = el("span", {class: "refusal"}));
    if (!refused && line) line.remove();
    if (refused) line.textContent = plainWords(verdict.refusal);
  });
  if (check && unclosed(check)) {
    list.append(el("li", {class: "end-mark", title: "The barcode ends here, with no closing ]: programming refuses it"},
      el("span", {text: "no ]"}), el("span", {class: "refusal", text: "the barcode ends here"})));
  }
  const buttons = list.querySelectorAll("li > button");
  if (focusWanted >= 0 && buttons.length) buttons[Math.min(focusWanted, buttons.length - 1)].focus();
  focusWanted = -1;
  settleRoving(list, "li > button", list.contains(document.activeElement) ? null : buttons[state.selected]);

  const count = $("token-count");
  count.textContent = tokens.length + " of " + (check ? check.maxTokens : state.catalogue ? state.catalogue.maxTokens : 166) + " tokens";
  count.classList.toggle("over", state.catalogue && tokens.length > state.catalogue.maxTokens);
}

function renderOptions() {
  const box = $("options");
  const i = state.selected;
  const nodes = [];
  const field = i >= 0 ? fieldOf(state.tokens[optionTarget(state.tokens)]) : undefined;
  if (field && !field.options.length) {
    nodes.push(el("p", {class: "hint", text: "F" + field.code + " (" + field.element + ") takes no option."}));
  } else if (field) {
    const at = optionTarget(state.tokens);
    const next = state.tokens[at + 1];
    const current = next && next[0] === "X" ? next.slice(1) : "";
    const list = el("ul");
    field.options.forEach((code, k) => {
      list.append(el("li", null, el("button", {type: "button", class: "entry" + (code === current ? " chosen" : ""),
        "data-option": code, "aria-pressed": String(code === current), onclick: () => chooseOption(code)},
        el("span", {class: "code", text: "X" + code}), el("span", {text: field.optionMeanings[k]}))));
    });
    nodes.push(el("h3", {text: "Options for F" + field.code + " (" + field.element + ", " + field.meaning + ")"}), list);
  }
  replaceList(box, nodes);
}

// Hovering a token lights the parts of the outputs it made, and the other way round.
function highlight(index, on) {
  for (const node of document.querySelectorAll('.output .part[data-token="' + index + '"]')) node.classList.toggle("hot", on);
  const item = $("tokens").children[index];
  if (item) item.classList.toggle("hot", on);
}

// ---- Barcodes and the preview ----

const BARCODE_CONTROLS = "input[type=checkbox], button.remove";

function renderBarcodeList() {
  const list = $("barcode-list");
  list.replaceChildren();
  state.barcodes.forEach((b, i) => {
    const box = el("input", {type: "checkbox", id: "barcode-" + i, checked: b.chosen, "data-index": "b" + i,
      onchange: (e) => { b.chosen = e.target.checked; schedulePreview(); }});
    const label = el("label", {for: "barcode-" + i}, box, b.name);
    const wrap = el("span", null, label);
    if (b.sample === undefined) {
      wrap.append(el("button", {type: "button", class: "remove", "aria-label": "Remove " + b.name, "data-index": "r" + i,
        onclick: () => removeBarcode(b)}, "remove"));
    }
    list.append(wrap);
  });
  settleRoving(list, BARCODE_CONTROLS);
  renderSheetTests();
}

function removeBarcode(b) {
  state.barcodes.splice(state.barcodes.indexOf(b), 1);
  if (state.sheetTest === b) state.sheetTest = null;
  renderBarcodeList();
  schedulePreview();
}

// A preview of the format as last checked (`check`, the answer for `text`), or of the last one
// previewed when only the barcodes change: its outputs are split by that check's tokens.
function schedulePreview(check, text) {
  if (check) state.previewOf = {check, text};
  clearTimeout(state.previewTimer);
  state.previewTimer = setTimeout(runPreview, 120);
}

// The chosen barcodes that fit in one preview, in order, and those that would take it past one of
// the server's limits (how many, their bytes together, the request): these are named, and the
// others still previewed.
function previewRequest(chosen) {
  const body = state.configuration ? {configuration: state.configuration.base64, barcodes: []} :
    {format: state.previewOf.text, barcodes: []};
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
  if (!state.previewOf) return;
  const of = state.previewOf;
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
  renderPreview(preview, of.check, chosen.length, left);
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

function outputBlock(r, tokens) {
  const out = el("div", {class: "output", "aria-label": "Output of " + r.name});
  const units = r.readable;
  const ends = r.tokenEnds;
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

function renderPreview(p, check, count, left) {
  const prog = $("programming");
  prog.replaceChildren();
  if (!p.programming) {
    // Nothing programmed: the scanner started from the configuration file.
    const c = p.configuration;
    prog.append(el("p", null, el("strong", {text: "Started from the configuration file " + (state.configuration ? state.configuration.name : "") + ": "}),
      el("span", {class: c.enabled ? "accepted" : "refused", text: c.says})), consoleBlock(p.start.readableConsole, false));
  } else {
    const ok = p.programming.result === 0;
    const unchanged = ok && check.barcode === p.barcode && !check.formatChanged;
    prog.append(el("p", null, el("strong", null, "Programming barcode ", el("code", {text: p.barcode}), ": "),
      el("span", {class: ok ? "accepted" : "refused", text: !ok ? "refused; the scanner keeps the format it had (the default)" :
        unchanged ? "accepted; nothing changes: the scanner keeps the format it had (the default)" : "accepted"}),
      " ", ...beeps(p.programming.beeps)), consoleBlock(p.programming.readableConsole, !ok));
  }

  const results = $("results");
  // Drawn anew: a console that had the focus gives it to the console now in its place.
  const focused = results.contains(document.activeElement) ? document.activeElement.dataset.index : undefined;
  results.replaceChildren();
  if (!count) results.append(el("p", {class: "hint", text: "Choose or add barcodes to see what the plug-in makes of them."}));
  for (const r of p.results) {
    const edited = r.result === 0 && !r.untouched;
    const refused = r.result !== 0;
    const box = el("article", {class: "result" + (refused ? " refused" : "")},
      el("h3", null, r.name, el("span", {class: "state", text: refused ? "refused: the barcode is passed on as it came" :
        edited ? "edited, " + r.length + (r.length === 1 ? " code unit" : " code units") : "left as it came"})));
    if (r.beeps.length) box.append(el("p", null, ...beeps(r.beeps)));
    if (edited) box.append(outputBlock(r, check.tokens));
    box.append(consoleBlock(r.readableConsole, refused));
    results.append(box);
  }
  for (const b of left) {
    results.append(el("article", {class: "result refused"}, el("h3", null, b.name,
      el("span", {class: "state", text: "not previewed: a preview takes at most " + limit("previewBarcodes") +
        " barcodes of " + kib(limit("previewBytes")) + " together; choose fewer to see it"}))));
  }
  if (p.violations.length) results.append(el("p", {class: "upload-state problem", text: "The plug-in broke a host rule: " + p.violations.join("; ")}));
  results.querySelectorAll("summary").forEach((summary, i) => { summary.dataset.index = String(i); });
  const again = focused === undefined ? null : results.querySelector('summary[data-index="' + focused + '"]');
  settleRoving(results, "summary", again);
  if (again) again.focus();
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
  setText(read.format);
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

// The sheet's test barcode: automatic (the server takes the bundled sample holding most of the
// format's fields), a sample, or a barcode the user added, sent as a preview's barcodes are.
function renderSheetTests() {
  const select = $("sheet-test");
  if (state.sheetTest && !state.barcodes.includes(state.sheetTest)) state.sheetTest = null;
  const choices = [el("option", {value: "", text: "Automatic: the sample holding most of the format's fields"})];
  state.barcodes.forEach((b, i) => {
    choices.push(el("option", {value: String(i), selected: b === state.sheetTest,
      text: (b.sample !== undefined ? "Sample: " : "Added: ") + b.name}));
  });
  select.replaceChildren(...choices);
  select.value = state.sheetTest ? String(state.barcodes.indexOf(state.sheetTest)) : "";
}

function sheetBody() {
  const body = {format: state.text};
  const b = state.sheetTest;
  if (b) body.test = b.sample !== undefined ? {sample: b.sample} : {name: b.name, base64: b.base64};
  return body;
}

async function sheetHtml() {
  const blob = await api("/api/sheet", sheetBody());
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
    download(fileStem(state.check.format) + "-sheet.pdf", await api("/api/sheet.pdf", sheetBody()));
  } catch (e) {
    $("program-state").textContent = e.message;
  }
}

async function listBarcodePngs() {
  let answer;
  const stem = fileStem(state.check.format);
  try {
    answer = await api("/api/barcodes", {format: state.text});
  } catch (e) {
    $("program-state").textContent = e.message;
    return;
  }
  const list = $("png-links");
  list.replaceChildren();
  answer.barcodes.forEach((b, i) => {
    const name = stem + "-" + String(i + 1).padStart(2, "0") + ".png";
    const url = URL.createObjectURL(new Blob([base64ToBytes(b.png)], {type: "image/png"}));
    list.append(el("li", null, el("a", {href: url, download: name, text: name, "data-index": String(i)}), " " + b.text + ": " + b.meaning));
  });
  settleRoving(list, "a");
}

async function downloadConfig() {
  try {
    download("VellAAMVACodes", await api("/api/config", {format: state.text}));
  } catch (e) {
    $("program-state").textContent = e.message;
  }
}

// ---- Start ----

async function start() {
  $("search").addEventListener("input", () => renderCatalogue());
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
  chooseKind(state.kind);
  // From the search box, Down goes into the list shown.
  $("search").addEventListener("keydown", (e) => {
    if (e.key !== "ArrowDown") return;
    const entry = $("list-" + state.kind).querySelector('button.entry[tabindex="0"]');
    if (entry) { e.preventDefault(); entry.focus(); }
  });
  $("skip").addEventListener("click", (e) => { e.preventDefault(); $("format-text").focus(); });
  $("move-left").addEventListener("click", () => moveSelected(-1, false));
  $("move-right").addEventListener("click", () => moveSelected(1, false));
  $("remove-token").addEventListener("click", () => removeSelected(false));
  $("clear-format").addEventListener("click", clearFormat);
  $("try-example").addEventListener("click", tryExample);
  $("format-text").addEventListener("input", (e) => { state.selected = -1; setText(e.target.value, true); });
  $("sheet-test").addEventListener("change", (e) => { state.sheetTest = e.target.value === "" ? null : state.barcodes[Number(e.target.value)]; });
  makeRoving($("tokens"), "li > button");
  makeRoving($("options"), "button.entry");
  makeRoving($("barcode-list"), BARCODE_CONTROLS);
  makeRoving($("results"), "summary");
  makeRoving($("png-links"), "a");
  for (const k of KINDS) makeRoving($("list-" + k.kind), "button.entry");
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
  // The page opens on the empty format, with an example a click away.
  setText("");
}

document.addEventListener("DOMContentLoaded", start);
