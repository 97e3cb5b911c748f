// The panel's page: builds a control for every setting the server lists,
// sends each change at once and shows the board's read-back, follows the
// server's event stream so that every tab shows what the board holds now
// (settings, status, pictures, the board's lines, uploads), and says when
// the server or the board does not answer.
'use strict';

const state = {
  token: '',
  settings: new Map(), // name -> setting as listed, with its row element
  formats: [],
  layout: null,
  pictures: false,
  status: null, // the last status the board gave
  frontFor: '', // the menus and formats the front view was drawn for
  // The inputs and outputs as the last status gave them.
  signals: '',
  // The server run the events came from (its ids are RUN-N) and the last N
  // seen: a restarted server counts from 1 again, with a new board.
  eventRun: '',
  lastEvent: 0,
  stream: 'connecting', // open, closed, refused, paused
  streamWhy: '',
  server: true, // the server answered the last request
  board: 'ok', // ok, silent (a request found no answer) or lost (the server says so)
  boardWhy: '',
  pictureTimer: 0,
  pictureUrls: {},
  messages: new Map(),
  reading: Promise.resolve(),
  presetFile: null, // a file's preset shown against the board, to load on confirmation
};

// Settings whose change moves others (windows, crops, timings) or the status.
const MOVES_OTHERS = new Set(['layout', 'output-format', 'input', 'scaling']);

const $ = (id) => document.getElementById(id);

function selection() {
  return { channel: Number($('channel-select').value), output: Number($('output-select').value) };
}

function headers(extra) {
  const h = Object.assign({}, extra || {});
  if (state.token) h.Authorization = 'Bearer ' + state.token;
  return h;
}

function element(tag, attrs, children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === 'text') e.textContent = v;
    else if (k === 'class') e.className = v;
    else e.setAttribute(k, v);
  }
  for (const c of children || []) e.append(c);
  return e;
}

// The message bar: one line per concern (a setting, the stream, ...), each
// replaced or cleared by its own next outcome.
function say(key, text) {
  if (text) state.messages.set(key, text);
  else state.messages.delete(key);
  $('message-lines').replaceChildren(...[...state.messages.values()].map((t) => element('div', { text: t })));
  $('message').hidden = state.messages.size === 0;
}

function forgetSettingMessages() {
  for (const key of [...state.messages.keys()]) {
    if (key.startsWith('setting ')) say(key, '');
  }
}

// --- connection state ----------------------------------------------------------

function updateBadge() {
  let text = 'connecting';
  if (state.stream === 'paused') text = 'paused while hidden';
  else if (!state.server || state.stream === 'closed') text = 'no connection to the panel';
  else if (state.stream === 'refused') text = state.streamWhy;
  else if (state.board === 'lost') text = 'board lost';
  else if (state.board === 'silent') text = 'the board does not answer';
  else if (state.stream === 'open') text = 'connected';
  const b = $('connection');
  b.textContent = text;
  b.className = text === 'connected' ? 'badge' : 'badge off';
  b.dataset.stream = state.stream;
  b.dataset.board = state.board;
}

function noteServer(up) {
  if (state.server === up) return;
  state.server = up;
  say('server', up ? '' : 'The panel\'s server does not answer; the page shows what it last read.');
  updateBadge();
}

// The controls that need the board are greyed while it is lost.
function lock(on) {
  document.body.classList.toggle('board-lost', on);
  for (const c of document.querySelectorAll('.needs-board input, .needs-board select, .needs-board button, button.needs-board')) {
    if (on && !c.disabled) {
      c.disabled = true;
      c.dataset.locked = '';
    } else if (!on && c.dataset.locked !== undefined) {
      c.disabled = false;
      delete c.dataset.locked;
    }
  }
}

function boardLost(reason) {
  state.boardWhy = reason || 'the server gave no reason';
  $('lost-reason').textContent = state.boardWhy.replace(/^./, (c) => c.toUpperCase()) + '.';
  $('board-lost').hidden = false;
  $('status').hidden = true;
  $('firmware').textContent = '';
  if (state.board !== 'lost') {
    state.board = 'lost';
    lock(true);
    if (!state.settings.size) $('settings').replaceChildren(element('p', { class: 'hint', text: 'The board is lost: its settings are read when it is connected again.' }));
    if (!state.frontFor) $('front-channels').replaceChildren(element('p', { class: 'hint', text: 'The board is lost: its inputs are shown when it is connected again.' }));
  }
  say('board', '');
  updateBadge();
}

// The board answers again: after a loss everything is read again, since a
// new board holds its defaults.
function boardAnswers() {
  const was = state.board;
  if (was === 'ok') return;
  state.board = 'ok';
  state.boardWhy = '';
  $('board-lost').hidden = true;
  $('status').hidden = false;
  lock(false);
  say('board', '');
  updateBadge();
  if (was === 'lost') reloadAll();
  else refreshValues();
}

function boardSilent(why) {
  if (state.board === 'lost') return;
  state.board = 'silent';
  say('board', why);
  updateBadge();
}

// A request to the API; resolves to {ok, status, body}, never throws.
async function api(method, path, body, contentType) {
  const init = { method, headers: headers() };
  if (body !== undefined) {
    init.headers['Content-Type'] = contentType || 'application/json';
    init.body = contentType ? body : JSON.stringify(body);
  }
  let r;
  try {
    r = await fetch(path, init);
  } catch (e) {
    noteServer(false);
    return { ok: false, status: 0, body: { error: 'the panel\'s server does not answer' } };
  }
  noteServer(true);
  let parsed = {};
  if ((r.headers.get('Content-Type') || '').startsWith('application/json')) {
    try {
      parsed = await r.json();
    } catch (e) {
      parsed = {};
    }
  }
  if (!r.ok && !parsed.error) parsed.error = `${r.status} ${r.statusText}`.trim();
  if (r.status === 401) say('token', 'This panel needs its token: open the address c812ctl serve printed, with #token=….');
  if (parsed.board === 'lost') boardLost(parsed.reason || parsed.error.replace(/^the board is lost: /, ''));
  else if (r.status === 502 || r.status === 504) boardSilent(parsed.error);
  // Only the status tells a lost board found again (a request the server
  // answers from what it read before proves nothing).
  else if (r.ok && state.board === 'silent' && path !== '/api/actions') boardAnswers();
  return { ok: r.ok, status: r.status, body: parsed, response: r };
}

// --- values as the operator reads them ------------------------------------------

function decimalsIn(step) {
  const m = /\.(\d+)$/.exec(String(step));
  return m ? m[1].length : 0;
}

// The resolution of a decimal setting; other numbers step by 1.
function stepOf(s) {
  return s.step || 1;
}

function withUnit(n, unit) {
  if (!unit) return n;
  return /^\d/.test(unit) ? `${n} × ${unit}` : `${n} ${unit}`;
}

function formatName(row, name) {
  if (!name) return 'row ' + row;
  return state.formats.filter((f) => f.name === name).length > 1 ? `${name} (row ${row})` : name;
}

function text(value, s) {
  if (value === null || value === undefined) return '—';
  if (typeof value === 'boolean') return value ? 'on' : 'off';
  if (typeof value === 'object') return value.name ? `${value.name} (row ${value.row})` : 'row ' + value.row;
  if (typeof value === 'number') {
    const n = s.type === 'decimal' ? value.toFixed(decimalsIn(stepOf(s))) : String(value);
    return withUnit(n, s.unit);
  }
  return String(value);
}

function isSwitch(s) {
  return s.type === 'bool' || (s.type === 'menu' && s.items.length === 2 && s.items[0] === 'off' && s.items[1] === 'on');
}

// What the page knows the board holds: its read-back, or for a write-only
// setting what was sent, else its default.
function known(s) {
  if (s.readable) return s.value;
  return s.sent ?? s.default;
}

function readBackText(s) {
  if (s.readable) return text(s.value, s);
  if (s.sent !== null && s.sent !== undefined) return 'sent ' + text(s.sent, s);
  return 'not read back' + (s.default !== null && s.default !== undefined ? ` (default ${text(s.default, s)})` : '');
}

// Puts the controls at the value the page knows; a box or slider the
// operator is editing keeps what they entered, unless their own change was
// just answered (force).
function place(s, force) {
  const v = known(s);
  const none = v === null || v === undefined;
  for (const c of s.controls) {
    const editing = c === document.activeElement && c.value !== c.dataset.placed;
    if (editing && !force && (c.type === 'number' || c.type === 'range')) continue;
    if (c.classList.contains('switch')) {
      c.indeterminate = none;
      c.checked = v === true || v === 'on';
    } else if (c.tagName === 'SELECT') {
      const want = none ? '' : s.type === 'format' ? String(v.row) : String(v);
      if (s.type === 'format' && !none && ![...c.options].some((o) => o.value === want)) c.append(element('option', { value: want, text: formatName(v.row, v.name) }));
      c.value = want;
    } else if (c.type === 'range') {
      c.classList.toggle('unknown', none);
      if (!none) c.value = v;
    } else if (c.type === 'number') {
      c.value = none ? '' : v;
    }
    c.dataset.placed = c.value;
  }
  s.readBack.textContent = readBackText(s);
}

// A value the board reported (or, for a write-only setting, took).
function learn(s, value, readBack) {
  if (value === undefined) return;
  if (s.readable && readBack !== false) s.value = value;
  else s.sent = value;
}

// A change reported for one channel and output applies here if it is what
// this tab shows.
function shownHere(s, channel, output) {
  const sel = selection();
  if (s.scope === 'channel') return channel === sel.channel;
  if (s.scope === 'output') return output === sel.output;
  return true;
}

// --- settings -------------------------------------------------------------------

function setError(s, why) {
  s.error.textContent = why;
  say('setting ' + s.name, why && (why.startsWith(s.name) ? why : s.name + ': ' + why));
}

async function send(s, value) {
  s.row.classList.add('busy');
  setError(s, '');
  const sel = selection();
  const r = await api('PUT', '/api/settings/' + encodeURIComponent(s.name),
    { value, channel: sel.channel, output: sel.output });
  s.row.classList.remove('busy');
  const now = selection();
  if (now.channel !== sel.channel || now.output !== sel.output || state.settings.get(s.name) !== s) return;
  learn(s, r.body.value, r.body['read-back']);
  place(s, true);
  if (!r.ok) {
    let why = r.body.error;
    if (r.body.range && !why.includes(r.body.range)) why += ' (range ' + r.body.range + ')';
    setError(s, why);
    return;
  }
  if (!followsChanges()) afterChange(s.name, s.scope);
}

// A tab without its event stream (refused, dropped) gets no `changed` event
// for its own change: it reads again what the change can move.
function afterChange(name, scope) {
  if (MOVES_OTHERS.has(name)) refreshValues();
  if (MOVES_OTHERS.has(name) || scope === 'output') refreshStatus();
  schedulePictures();
}

function followsChanges() {
  return state.stream === 'open';
}

function rangeText(s) {
  return withUnit(s.range, s.unit);
}

// The number a box holds, or why it cannot be sent.
function boxValue(s, box) {
  if (box.validity.badInput) return { why: `${s.name}: that is not a number; enter one in ${rangeText(s)}` };
  if (box.value.trim() === '') return { why: `${s.name}: the box is empty; enter a number in ${rangeText(s)}` };
  if (box.validity.stepMismatch) {
    const step = stepOf(s);
    return { why: `${s.name}: ${box.value} is not ${step === 1 ? 'a whole number' : 'a multiple of ' + step}` };
  }
  return { value: Number(box.value) };
}

function controlsFor(s) {
  const attrs = { 'data-setting': s.name, 'aria-label': s.name };
  if (s['read-only']) return [];
  if (isSwitch(s)) {
    const c = element('input', Object.assign({ type: 'checkbox', class: 'switch', role: 'switch' }, attrs));
    c.addEventListener('change', () => send(s, s.type === 'bool' ? c.checked : c.checked ? 'on' : 'off'));
    return [c];
  }
  if (s.type === 'menu' || s.type === 'format') {
    const c = element('select', attrs, [element('option', { value: '', text: s.type === 'format' ? '(not set)' : '—', disabled: '' })]);
    if (s.type === 'menu') {
      for (const n of s.items) c.append(element('option', { value: n, text: n }));
    } else {
      for (const f of state.formats) c.append(element('option', { value: String(f.row), text: formatName(f.row, f.name) }));
    }
    c.addEventListener('change', () => {
      if (c.value !== '') send(s, s.type === 'format' ? Number(c.value) : c.value);
    });
    return [c];
  }
  const step = String(stepOf(s));
  const number = element('input', Object.assign({ type: 'number', min: s.min, max: s.max, step }, attrs));
  number.addEventListener('change', () => {
    const v = boxValue(s, number);
    if (v.why) setError(s, v.why);
    else send(s, v.value);
  });
  const out = [number];
  // A slider where the range is one an operator can sweep by hand.
  if ((s.max - s.min) / stepOf(s) <= 4096) {
    const slider = element('input', Object.assign({ type: 'range', min: s.min, max: s.max, step }, attrs));
    slider.addEventListener('input', () => {
      slider.classList.remove('unknown');
      number.value = slider.value;
    });
    slider.addEventListener('change', () => send(s, Number(slider.value)));
    out.unshift(slider);
  }
  return out;
}

function noteFor(s) {
  // A menu and a switch show their choices themselves.
  let note = s.type === 'format' ? 'mode table' : isSwitch(s) || s.type === 'menu' ? '' : rangeText(s);
  const flags = [note];
  if (s['read-only']) flags.push('read only');
  else if (!s.readable) flags.push('write only');
  if (s['read-clears']) flags.push('reading clears it');
  return flags.filter(Boolean).join(' · ');
}

function buildSettings(listing) {
  const box = $('settings');
  box.textContent = '';
  state.settings.clear();
  forgetSettingMessages();
  for (const group of listing.groups) {
    const details = element('details', { open: '', 'data-group': group.name }, [element('summary', { text: group.name })]);
    for (const s of group.settings) {
      s.controls = controlsFor(s);
      s.readBack = element('output', { 'data-value': s.name });
      s.error = element('span', { class: 'error', 'data-error': s.name, 'aria-live': 'polite' });
      const help = element('p', { class: 'help', id: 'help-' + s.name, 'data-help': s.name, text: s.help });
      const toggle = element('button', { type: 'button', class: 'help-button', 'aria-expanded': 'false', 'aria-controls': help.id, 'aria-label': 'help on ' + s.name, text: '?' });
      const name = element('span', { class: 'name' }, [element('label', { text: s.name }), toggle]);
      if (s.controls.length) name.firstChild.htmlFor = s.controls[s.controls.length - 1].id = 'control-' + s.name;
      s.row = element('div', { class: 'row', 'data-row': s.name }, [
        name,
        element('div', { class: 'control' }, s.controls),
        s.readBack,
        element('span', { class: 'range', text: noteFor(s) }),
        help,
        s.error,
      ]);
      toggle.addEventListener('click', () => {
        const open = s.row.classList.toggle('show-help');
        toggle.setAttribute('aria-expanded', String(open));
      });
      if (hasDefault(s)) {
        const reset = element('button', { type: 'button', text: 'Default', 'data-reset': s.name, 'aria-label': 'put ' + s.name + ' back to its default' });
        reset.addEventListener('click', () => resetOne(s));
        s.row.children[1].append(reset);
      }
      if (s['read-clears']) {
        const read = element('button', { type: 'button', text: 'Read', 'data-read': s.name });
        read.addEventListener('click', () => readOne(s));
        s.row.children[1].append(read);
      }
      place(s);
      state.settings.set(s.name, s);
      details.append(s.row);
    }
    const scope = group.settings.find(hasDefault)?.scope;
    if (scope && group.settings.every((s) => s.scope === scope)) {
      const reset = element('button', { type: 'button', text: 'All to defaults', 'data-reset-group': scope });
      reset.addEventListener('click', (e) => {
        e.preventDefault(); // the button sits in the group's summary, which would fold it
        resetGroup(scope);
      });
      details.firstChild.append(' ', reset);
    }
    box.append(details);
  }
  filterSettings();
  showFront();
}

// Only the settings whose name or help holds the filter's words are shown,
// and only the groups that keep one.
function filterSettings() {
  const words = $('settings-filter').value.toLowerCase().split(/\s+/).filter(Boolean);
  for (const details of $('settings').querySelectorAll('details')) {
    let shown = 0;
    for (const row of details.querySelectorAll('[data-row]')) {
      const s = state.settings.get(row.dataset.row);
      const text = (s.name + ' ' + s.help).toLowerCase();
      row.hidden = !words.every((w) => text.includes(w));
      if (!row.hidden) ++shown;
    }
    details.hidden = shown === 0;
  }
}

function hasDefault(s) {
  return !s['read-only'] && s.default !== null && s.default !== undefined;
}

async function resetOne(s) {
  setError(s, '');
  const sel = selection();
  const r = await api('POST', `/api/settings/${encodeURIComponent(s.name)}/reset`, sel);
  const now = selection();
  if (now.channel !== sel.channel || now.output !== sel.output || state.settings.get(s.name) !== s) return;
  if (s.name in (r.body.settings || {})) learn(s, r.body.settings[s.name], true);
  else if (r.ok) learn(s, s.default, false);
  place(s, true);
  if (!r.ok) return setError(s, r.body.error);
  if (!followsChanges()) afterChange(s.name, s.scope);
}

async function resetGroup(scope) {
  const r = await api('POST', '/api/reset', Object.assign({ group: scope }, selection()));
  say('reset', r.ok ? '' : `${scope} settings: ${r.body.error}`);
  if (!followsChanges()) refreshValues();
}

async function readOne(s) {
  const sel = selection();
  const r = await api('GET', `/api/settings/${encodeURIComponent(s.name)}?channel=${sel.channel}&output=${sel.output}`);
  if (!r.ok) return setError(s, r.body.error);
  setError(s, '');
  s.value = r.body.value;
  place(s);
}

async function readListing() {
  const sel = selection();
  const r = await api('GET', `/api/settings?channel=${sel.channel}&output=${sel.output}`);
  // Another channel or output chosen meanwhile: its own load draws them.
  const now = selection();
  if (now.channel !== sel.channel || now.output !== sel.output) return null;
  if (!r.ok) {
    say('settings', 'settings: ' + r.body.error);
    if (!state.settings.size && state.board !== 'lost') $('settings').replaceChildren(element('p', { class: 'bad', text: 'The settings could not be read: ' + r.body.error }));
    return null;
  }
  say('settings', '');
  return r.body;
}

async function loadSettings() {
  const listing = await readListing();
  if (!listing) return;
  buildSettings(listing);
  document.body.dataset.settingsFor = `${listing.channel}/${listing.output}`;
}

// Reads every value again into the controls already built.
async function refreshValues() {
  const listing = await readListing();
  if (!listing) return;
  for (const group of listing.groups) {
    for (const fresh of group.settings) {
      const s = state.settings.get(fresh.name);
      if (!s) return loadSettings();
      s.value = fresh.value;
      s.sent = fresh.sent;
      place(s);
    }
  }
}

// --- status and pictures ----------------------------------------------------------

function table(head, rows) {
  const t = element('table', {}, [element('tr', {}, head.map((h) => element('th', { text: h })))]);
  for (const r of rows) t.append(element('tr', {}, r.map((c) => (c instanceof Node ? element('td', {}, [c]) : element('td', { text: c })))));
  return element('div', { class: 'scroll' }, [t]);
}

function hz(v) {
  return v !== null && v !== undefined ? v.toFixed(2) + ' Hz' : 'not reported';
}

function showStatus(s) {
  if (s.board === 'lost') return boardLost(s.reason);
  boardAnswers();
  $('firmware').textContent = 'firmware ' + s.firmware;
  state.layout = s.layout;
  state.pictures = s.pictures;
  const box = $('status');
  box.replaceChildren(element('dl', {}, [
    element('dt', { text: 'firmware' }), element('dd', { 'data-status': 'firmware', text: s.firmware }),
    element('dt', { text: 'layout' }), element('dd', { 'data-status': 'layout', text: s.layout ?? '—' }),
    element('dt', { text: 'genlock' }), element('dd', { text: s['genlock-type'] === 1 ? 'multi-sync circuit' : 'no multi-sync circuit' }),
  ]));
  box.append(table(['channel', 'input', 'signal', 'format', 'field rate'], s.channels.map((c) => [
    String(c.channel), c.input ?? '—',
    c.signal ? 'id ' + c['signal-id'] : element('span', { class: 'nosignal', text: 'no signal' }),
    c.format || '—', hz(c['field-rate'])])));
  box.append(table(['output', 'format', 'total', 'active', 'rate', 'scan'], s.outputs.map((o) => [
    String(o.output), o.format ? formatName(o['format-row'], o.format) : 'not set', `${o.htotal}x${o.vtotal}`,
    `${o.hactive}x${o.vactive}`, hz(o.rate), o.interlaced ? 'interlaced' : 'progressive'])));
  $('pictures').hidden = !s.pictures;
  // Measured rates may wander; the formats are what moves the settings.
  state.signals = JSON.stringify([s.channels.map((c) => [c.input, c.signal, c['signal-id']]),
    s.outputs.map((o) => [o['format-row'], o.htotal, o.vtotal, o.hactive, o.vactive, o.interlaced])]);
  const two = s.layout === 'prepro' || s.layout === 'dual';
  if (two && $('figure-2').hidden) schedulePictures();
  $('figure-2').hidden = !two;
  say('status', '');
  state.status = s;
  showFront();
}

// polled: the status read every few seconds, where an input that changed by
// itself (a new signal) also moves windows, crops, read-only values and the
// pictures.
async function refreshStatus(polled) {
  const before = state.signals;
  const r = await api('GET', '/api/status');
  if (r.ok) {
    showStatus(r.body);
    if (polled && before && state.board === 'ok' && state.signals !== before) {
      refreshValues();
      schedulePictures();
    }
    return;
  }
  if (state.board === 'lost') return;
  // What the page read before is no longer known to hold.
  $('firmware').textContent = '';
  $('status').replaceChildren(element('p', { class: 'bad', 'data-status': 'error', text: 'The status could not be read: ' + r.body.error }));
}

async function loadPicture(output) {
  const img = $('output-' + output);
  const caption = $('caption-' + output);
  const r = await api('GET', `/api/snapshot/${output}.png`);
  if (!r.ok) {
    // An old picture would show what the output no longer shows.
    img.removeAttribute('src');
    caption.textContent = `Output ${output}: ${r.body.error}`;
    return;
  }
  const blob = await r.response.blob();
  if (state.pictureUrls[output]) URL.revokeObjectURL(state.pictureUrls[output]);
  state.pictureUrls[output] = URL.createObjectURL(blob);
  img.src = state.pictureUrls[output];
  try {
    await img.decode();
  } catch (e) {
    caption.textContent = `Output ${output}: the picture cannot be shown`;
    return;
  }
  caption.textContent = `Output ${output} · ${img.naturalWidth}x${img.naturalHeight}`;
  img.dataset.loaded = String(Number(img.dataset.loaded || 0) + 1);
}

async function refreshPictures() {
  if (!state.pictures || state.board === 'lost') return;
  await loadPicture(1);
  if (!$('figure-2').hidden) await loadPicture(2);
}

// Several changes in a row cost one pair of pictures.
function schedulePictures() {
  clearTimeout(state.pictureTimer);
  state.pictureTimer = setTimeout(refreshPictures, 150);
}

// Everything the page shows of the board, read again in turn (a new
// server, a board connected again); a call while one runs queues one more.
function reloadAll() {
  state.reading = state.reading.then(async () => {
    await refreshStatus();
    if (state.board === 'lost') return;
    await loadFormats();
    await loadSettings();
    await refreshPictures();
  });
  return state.reading;
}

// After a gap in the events (a hidden tab, a dropped stream, a server
// started again before it sent any event that would show its new run) the
// tab reads what it may have missed; a new mode table draws the settings anew.
function catchUp() {
  state.reading = state.reading.then(async () => {
    const formats = JSON.stringify(state.formats);
    await refreshStatus();
    if (state.board === 'lost') return;
    await loadFormats();
    if (JSON.stringify(state.formats) !== formats) await loadSettings();
    else await refreshValues();
    await refreshPictures();
  });
}

async function reconnect() {
  const button = $('reconnect');
  button.disabled = true;
  $('reconnect-note').textContent = 'connecting again…';
  const r = await api('POST', '/api/board/reconnect', {});
  button.disabled = false;
  if (r.ok) {
    $('reconnect-note').textContent = '';
    showStatus(r.body);
  } else {
    $('reconnect-note').textContent = 'It could not connect again: ' + r.body.error;
  }
}

// --- actions, mode table, dumps ------------------------------------------------------

async function loadActions() {
  const r = await api('GET', '/api/actions');
  if (!r.ok) {
    say('actions', 'actions: ' + r.body.error);
    return;
  }
  say('actions', '');
  const box = $('actions');
  box.textContent = '';
  for (const a of r.body.actions) {
    const button = element('button', { type: 'button', 'data-action': a.name, text: a.name });
    const parts = [button];
    let arg = null;
    if (a.argument) {
      arg = element('input', { type: 'number', min: a.argument.min, max: a.argument.max, value: a.argument.min, 'aria-label': a.name + ' argument' });
      parts.push(arg);
    }
    parts.push(element('span', { class: 'help', text: a.help }));
    const result = element('div', { class: 'result', 'data-action-result': a.name });
    button.addEventListener('click', async () => {
      const sel = selection();
      const body = { channel: sel.channel, output: sel.output };
      if (arg) {
        const v = boxValue({ name: a.name, range: `${a.argument.min}..${a.argument.max}`, type: 'int' }, arg);
        if (v.why) {
          result.textContent = v.why;
          result.className = 'result bad';
          return;
        }
        body.argument = v.value;
      }
      result.textContent = 'running…';
      result.className = 'result';
      const res = await api('POST', '/api/actions/' + encodeURIComponent(a.name), body);
      // The board's lines say what it did, or why it did not.
      const lines = res.body.lines || [];
      result.textContent = res.ok ? lines.join('\n') || 'done' : [res.body.error, ...lines].join('\n');
      result.className = res.ok ? 'result' : 'result bad';
      say('action', res.ok ? '' : a.name + ': ' + res.body.error);
      if (res.ok && !followsChanges()) {
        refreshStatus();
        schedulePictures();
      }
    });
    box.append(element('div', { class: 'action' }, [element('div', { class: 'action-line' }, parts), result]));
  }
}

async function loadFormats() {
  const r = await api('GET', '/api/formats');
  if (!r.ok) {
    say('formats', 'mode table: ' + r.body.error);
    return false;
  }
  say('formats', '');
  state.formats = r.body.formats;
  const cols = state.formats.length ? Object.keys(state.formats[0]) : ['row', 'name'];
  const t = table(cols, state.formats.map((f) => cols.map((c) => String(f[c])))).firstChild;
  t.id = 'formats';
  $('formats').replaceWith(t);
  showFront();
  return true;
}

function dumpText(values) {
  let out = '     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n';
  for (let row = 0; row < values.length; row += 16) {
    out += row.toString(16).padStart(2, '0') + ': ';
    for (let k = row; k < row + 16 && k < values.length; ++k)
      out += values[k] === null ? 'XX ' : values[k].toString(16).padStart(2, '0') + ' ';
    out += '\n';
  }
  return out;
}

async function dump(path, what) {
  const r = await api('GET', path);
  $('dump').textContent = r.ok ? what + '\n' + dumpText(r.body.registers) : what + ': ' + r.body.error;
}

// --- six-axis colour ---------------------------------------------------------------

const AXES = ['red', 'yellow', 'green', 'cyan', 'blue', 'magenta'];
const AXIS_FIELDS = { gain: [0, 500, '%'], hue: [-180, 180, 'deg'], value: [0, 255, '%'] };

function colourSlider(id, min, max, label) {
  const slider = element('input', { type: 'range', id, min: String(min), max: String(max), step: '1', 'aria-label': label });
  const shown = element('output', { 'data-colour': id });
  slider.addEventListener('input', () => { shown.textContent = slider.value; });
  slider.addEventListener('change', sendSixAxis);
  return [slider, shown];
}

function buildColour() {
  $('colour-axes').replaceChildren(...AXES.map((axis) => element('div', { class: 'colour-axis' }, [
    element('span', { class: 'name', text: axis }),
    ...Object.entries(AXIS_FIELDS).flatMap(([field, [min, max, unit]]) => [
      element('span', { class: 'range', text: `${field} (${unit})` }),
      ...colourSlider(`six-${axis}-${field}`, min, max, `${axis} ${field}`),
    ]),
  ])));
  $('colour-rings').replaceChildren(...[...Array(8).keys()].map((j) => element('div', { class: 'colour-axis' }, [
    element('span', { class: 'name', text: `ring ${j} (%)` }),
    ...colourSlider(`six-ring-${j}`, 0, 255, `profile ring ${j}`),
  ])));
  $('colour-interpolation').addEventListener('change', sendSixAxis);
  $('colour-rings-off').addEventListener('change', sendSixAxis);
}

function showSixAxis(answer) {
  if (answer.channel !== selection().channel) return;
  const set = answer.set;
  const put = (id, v) => {
    $(id).value = String(v);
    document.querySelector(`[data-colour="${id}"]`).textContent = String(v);
  };
  for (const axis of AXES)
    for (const field of Object.keys(AXIS_FIELDS)) put(`six-${axis}-${field}`, set[axis][field]);
  set.rings.forEach((v, j) => put(`six-ring-${j}`, v));
  $('colour-interpolation').value = set.interpolation;
  $('colour-rings-off').checked = set['rings-off'];
  $('colour-channel').textContent = `channel ${answer.channel}`;
  $('colour-note').textContent = answer.sent
    ? 'The last set this server sent; the board keeps no copy of it.'
    : 'Nothing sent yet: the neutral set is shown (the board keeps no copy of what it is sent).';
}

async function loadSixAxis() {
  const r = await api('GET', '/api/six-axis?channel=' + selection().channel);
  if (r.ok) showSixAxis(r.body);
  else $('colour-verdict').textContent = 'six-axis: ' + r.body.error;
}

async function sendSixAxis() {
  const set = { interpolation: $('colour-interpolation').value, 'rings-off': $('colour-rings-off').checked,
    rings: [...Array(8).keys()].map((j) => Number($(`six-ring-${j}`).value)) };
  for (const axis of AXES)
    set[axis] = Object.fromEntries(Object.keys(AXIS_FIELDS).map((f) => [f, Number($(`six-${axis}-${f}`).value)]));
  const r = await api('PUT', '/api/six-axis', { channel: selection().channel, set });
  $('colour-verdict').textContent = r.ok ? `sent to channel ${r.body.channel}` : 'six-axis: ' + r.body.error;
  if (r.ok) showSixAxis(r.body);
  else await loadSixAxis();
  if (r.ok && !followsChanges()) schedulePictures();
}

// --- presets -----------------------------------------------------------------------

function differenceItems(list) {
  return list.map((d) => element('li', { text: `${d.place} ${d.name}: preset ${d.preset}, board ${d.board}` }));
}

// A load's outcome: what was loaded, what the board kept otherwise, or for
// a preset of another firmware (nothing sent) a button that loads it all
// the same. load(force) sends it again.
function presetVerdict(r, what, load, where) {
  const [verdict, list] = where || [$('preset-verdict'), $('preset-diff')];
  verdict.replaceChildren(r.ok ? `${what}: ${r.body.settings} settings loaded in ${r.body.steps} steps` : `${what}: ${r.body.error}`);
  list.replaceChildren(...differenceItems(r.body['kept-otherwise'] || []));
  if (r.status === 409 && r.body.firmware && load) {
    const force = element('button', { type: 'button', 'data-force': what, text: 'Load it all the same' });
    force.addEventListener('click', async () => presetVerdict(await load(true), what, null, where));
    verdict.append(' ', force);
  }
}

function loadNamed(name, force) {
  return api('POST', `/api/presets/${encodeURIComponent(name)}/load${force ? '?force=true' : ''}`, {});
}

async function downloadPreset() {
  const r = await api('GET', '/api/preset');
  if (!r.ok) {
    $('preset-verdict').textContent = 'preset: ' + r.body.error;
    return;
  }
  const url = URL.createObjectURL(new Blob([JSON.stringify(r.body, null, 2) + '\n'], { type: 'application/json' }));
  const link = element('a', { href: url, download: 'c812-preset.json' });
  document.body.append(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
  $('preset-verdict').textContent = 'the board\'s preset: c812-preset.json';
}

// A file's preset is shown against the board first; loading it is a second step.
async function checkPresetFile() {
  state.presetFile = null;
  $('preset-apply').hidden = true;
  const file = $('preset-file').files[0];
  if (!file) {
    $('preset-verdict').textContent = 'choose a preset file first';
    return;
  }
  let doc;
  try {
    doc = JSON.parse(await file.text());
  } catch (e) {
    $('preset-verdict').textContent = `${file.name} is not a JSON document`;
    return;
  }
  const r = await api('POST', '/api/preset/diff', doc);
  if (!r.ok) {
    $('preset-verdict').textContent = `${file.name}: ${r.body.error}`;
    $('preset-diff').replaceChildren();
    return;
  }
  const found = r.body.differences;
  $('preset-diff').replaceChildren(...differenceItems(found));
  $('preset-verdict').textContent = found.length ? `${file.name}: ${found.length} differences with the board` : `${file.name}: no difference`;
  state.presetFile = { name: file.name, doc };
  $('preset-apply').hidden = false;
}

async function applyPresetFile() {
  const chosen = state.presetFile;
  $('preset-apply').hidden = true;
  state.presetFile = null;
  if (!chosen) return;
  const load = (force) => api('POST', '/api/preset/load' + (force ? '?force=true' : ''), chosen.doc);
  presetVerdict(await load(false), chosen.name, load);
}

async function loadPresetList() {
  const r = await api('GET', '/api/presets');
  if (!r.ok) {
    $('preset-list').replaceChildren(element('li', { text: 'named presets: ' + r.body.error }));
    $('front-presets').replaceChildren(element('p', { class: 'hint', text: 'Named presets: ' + r.body.error }));
    return;
  }
  $('preset-list').replaceChildren(...r.body.presets.map((name) => {
    const load = element('button', { type: 'button', 'data-preset': name, text: 'Load' });
    load.addEventListener('click', async () => presetVerdict(await loadNamed(name, false), name, (force) => loadNamed(name, force)));
    const remove = element('button', { type: 'button', 'data-delete-preset': name, text: 'Delete' });
    remove.addEventListener('click', () => deletePreset(name));
    return element('li', {}, [name + ' ', load, ' ', remove]);
  }));
  // The front view recalls a named preset with one press.
  const where = [$('front-verdict'), $('front-diff')];
  $('front-presets').replaceChildren(...r.body.presets.map((name) => {
    const recall = element('button', { type: 'button', 'data-recall': name, text: name });
    recall.addEventListener('click', async () => presetVerdict(await loadNamed(name, false), name, (force) => loadNamed(name, force), where));
    return recall;
  }));
  if (!r.body.presets.length) $('front-presets').replaceChildren(element('p', { class: 'hint', text: 'No named preset yet: the Presets card saves the board under a name.' }));
}

async function deletePreset(name) {
  if (!window.confirm(`Delete the preset ${name}? Its file is removed from the server.`)) return;
  const r = await api('DELETE', '/api/presets/' + encodeURIComponent(name));
  $('preset-verdict').textContent = r.ok ? `${name} deleted` : `${name}: ${r.body.error}`;
  await loadPresetList();
}

async function savePreset() {
  const name = $('preset-name').value.trim();
  const r = await api('PUT', '/api/presets/' + encodeURIComponent(name), {});
  $('preset-verdict').textContent = r.ok ? `saved as ${name}` : `${name}: ${r.body.error}`;
  if (r.ok) await loadPresetList();
}

// --- front view ----------------------------------------------------------------------

const SVG = 'http://www.w3.org/2000/svg';

function svg(tag, attrs, children) {
  const e = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  for (const c of children || []) e.append(c);
  return e;
}

// Where each channel sits in a layout: per output a 64 x 36 screen, with
// each channel's window as [channel, x, y, width, height].
const PIP = [[[0, 0, 0, 64, 36], [1, 38, 20, 22, 13]]];
const ONE_EACH = [[[0, 0, 0, 64, 36]], [[1, 0, 0, 64, 36]]];
const LAYOUT_DIAGRAMS = {
  single: [[[0, 0, 0, 64, 36]]],
  pip: PIP,
  'pip-min-delay': PIP,
  pop: [[[0, 1, 5, 44, 26], [1, 47, 11, 16, 10]]],
  sbs: [[[0, 0, 9, 32, 18], [1, 32, 9, 32, 18]]],
  prepro: ONE_EACH,
  dual: ONE_EACH,
};

function layoutDiagram(name) {
  const screens = LAYOUT_DIAGRAMS[name] || [];
  const root = svg('svg', { class: 'diagram', viewBox: `0 0 ${Math.max(screens.length, 1) * 70 - 6} 36`, 'aria-hidden': 'true' });
  screens.forEach((windows, k) => {
    const screen = svg('g', { transform: `translate(${k * 70} 0)` }, [svg('rect', { class: 'screen', x: 0, y: 0, width: 64, height: 36 })]);
    for (const [channel, x, y, w, h] of windows) {
      const label = svg('text', { class: 'label', x: x + w / 2, y: y + h / 2 });
      label.textContent = String(channel);
      screen.append(svg('rect', { class: 'ch' + channel, x, y, width: w, height: h }), label);
    }
    root.append(screen);
  });
  return root;
}

// What the board says of the signal at a port: the board measures each
// channel's selected input only, so a port no channel has selected is not
// known.
function portSignal(status, channel, port) {
  const own = status.channels.find((c) => c.channel === channel && c.input === port);
  const seen = own || status.channels.find((c) => c.input === port);
  if (!seen) return { state: 'unknown', text: 'not measured' };
  const via = seen.channel === channel ? '' : ` (on channel ${seen.channel})`;
  if (!seen.signal) return { state: 'none', text: 'no signal' + via };
  return { state: 'signal', text: (seen.format || 'signal id ' + seen['signal-id']) + via };
}

// A change from the front view, sent and read back as the settings list
// sends it; its verdict (or refusal) is shown under the view.
async function sendFront(button, name, value, sel) {
  button.classList.add('busy');
  const r = await api('PUT', '/api/settings/' + encodeURIComponent(name), Object.assign({ channel: 0, output: 1 }, sel, { value }));
  button.classList.remove('busy');
  $('front-diff').replaceChildren();
  $('front-verdict').textContent = r.ok ? '' : `${name}: ${r.body.error}`;
  // A refused choice gives way to what the board holds.
  if (!r.ok) showFront();
  else if (!followsChanges()) afterChange(name, name === 'output-format' ? 'output' : 'channel');
}

// Drawn once per set of menus and formats; each status then only moves
// what is pressed, so an open menu stays open.
function buildFront(inputs, layouts) {
  $('front-channels').replaceChildren(...[0, 1].map((channel) => {
    const buttons = inputs.map((port) => {
      const b = element('button', { type: 'button', 'data-input': port, 'aria-pressed': 'false' },
        [element('span', { class: 'port', text: port }), element('span', { class: 'signal' })]);
      b.addEventListener('click', () => sendFront(b, 'input', port, { channel }));
      return b;
    });
    return element('div', { class: 'front-channel', 'data-front-channel': String(channel) }, [
      element('h3', { text: `Channel ${channel} (${channel === 0 ? 'CH1, main' : 'CH2, sub'}): input` }),
      element('div', { class: 'front-buttons' }, buttons)]);
  }));
  $('front-layouts').replaceChildren(...layouts.map((name) => {
    const b = element('button', { type: 'button', 'data-layout': name, 'aria-pressed': 'false' }, [layoutDiagram(name), element('span', { text: name })]);
    if (name === 'pip-min-delay') b.title = 'picture in picture with the least delay; the board reports it as pip';
    b.addEventListener('click', () => sendFront(b, 'layout', name, {}));
    return b;
  }));
  $('front-formats').replaceChildren(...[1, 2].map((output) => {
    const menu = element('select', { 'data-front-format': String(output), 'aria-label': `output ${output} format` },
      [element('option', { value: '', disabled: '', 'data-timing': '' })]);
    for (const f of state.formats) menu.append(element('option', { value: String(f.row), text: formatName(f.row, f.name) }));
    menu.addEventListener('change', () => {
      if (menu.value !== '') sendFront(menu, 'output-format', Number(menu.value), { output });
    });
    return element('label', {}, [`Output ${output} `, menu]);
  }));
}

function showFront() {
  const inputs = state.settings.get('input');
  const layouts = state.settings.get('layout');
  const s = state.status;
  if (!s || !inputs || !layouts) return;
  const key = JSON.stringify([inputs.items, layouts.items, state.formats]);
  if (key !== state.frontFor) {
    buildFront(inputs.items, layouts.items);
    state.frontFor = key;
    if (state.board === 'lost') lock(true);
  }
  for (const channel of [0, 1]) {
    const own = s.channels.find((c) => c.channel === channel);
    for (const b of document.querySelectorAll(`[data-front-channel="${channel}"] [data-input]`)) {
      const sig = portSignal(s, channel, b.dataset.input);
      b.setAttribute('aria-pressed', String(own?.input === b.dataset.input));
      b.dataset.signal = sig.state;
      b.lastChild.textContent = sig.text;
    }
  }
  for (const b of document.querySelectorAll('[data-layout]')) b.setAttribute('aria-pressed', String(b.dataset.layout === s.layout));
  for (const menu of document.querySelectorAll('[data-front-format]')) {
    const o = s.outputs.find((x) => x.output === Number(menu.dataset.frontFormat));
    const timing = menu.querySelector('[data-timing]');
    // No row of the table in force: the output runs a timing of its own.
    timing.textContent = o ? `timing ${o.hactive}x${o.vactive} (no format of the table)` : 'not reported';
    const want = o && o['format-row'] !== null ? String(o['format-row']) : '';
    // A row the page's copy of the table lacks is still the board's.
    if (want && ![...menu.options].some((x) => x.value === want)) menu.append(element('option', { value: want, text: formatName(o['format-row'], o.format) }));
    menu.value = want;
  }
}

function showTab(tab) {
  for (const t of document.querySelectorAll('[role=tab]')) {
    const on = t === tab;
    t.setAttribute('aria-selected', String(on));
    t.tabIndex = on ? 0 : -1;
    $(t.getAttribute('aria-controls')).hidden = !on;
  }
}

function followTabs() {
  const tabs = [...document.querySelectorAll('[role=tab]')];
  for (const t of tabs) {
    t.addEventListener('click', () => showTab(t));
    // Arrow keys move between the tabs, as in any tab list.
    t.addEventListener('keydown', (e) => {
      const step = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : 0;
      if (!step) return;
      const next = tabs[(tabs.indexOf(t) + step + tabs.length) % tabs.length];
      showTab(next);
      next.focus();
    });
  }
  showTab(tabs[0]);
}

// --- upload ------------------------------------------------------------------------

// A time from an event, as the bench clock shows it.
function clock(time) {
  const d = new Date(time);
  if (!time || Number.isNaN(d.getTime())) return '';
  return d.toLocaleTimeString('en-GB', { hour12: false }) + '.' + String(d.getMilliseconds()).padStart(3, '0');
}

function showProgress(p) {
  $('upload-run').hidden = false;
  $('upload-progress').value = p.percent;
  $('upload-percent').textContent = p.percent + ' %';
}

function showVerdict(v) {
  const box = $('upload-verdict');
  const at = clock(v.time);
  box.className = v.installed ? 'good' : 'bad';
  box.textContent = (at ? at + ' ' : '') + (v.installed
    ? `${v.upload}: ${v.bytes} bytes installed (checksum 0x${v.checksum.toString(16).padStart(4, '0')}); it takes effect at the board's next start`
    : `${v.upload || 'upload'}: ${v.error}`);
  // The board's own lines say why it refused.
  $('upload-lines').replaceChildren(...(v.installed ? [] : v['board-lines'] || []).map((l) => element('li', { text: l })));
}

async function startUpload() {
  const file = $('upload-file').files[0];
  if (!file) {
    showVerdict({ installed: false, error: 'choose a file first' });
    return;
  }
  $('upload-verdict').textContent = 'sending ' + file.name + '…';
  $('upload-verdict').className = '';
  $('upload-lines').textContent = '';
  showProgress({ percent: 0 });
  const kind = $('upload-kind').value;
  const r = await api('POST', '/api/upload/' + kind, file, 'application/octet-stream');
  showVerdict(Object.assign({ upload: kind }, r.body));
  if (!followsChanges()) refreshStatus();
}

// --- event stream ----------------------------------------------------------------------

function appendLog(line, time) {
  const log = $('log');
  const atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
  const at = clock(time);
  log.append((at ? at + '  ' : '') + line + '\n');
  while (log.childNodes.length > 500) log.removeChild(log.firstChild);
  if (atEnd) log.scrollTop = log.scrollHeight;
}

// A change reported by the server; a value that moved makes an earlier
// refusal of that setting old news.
function takeChange(s, value) {
  const before = JSON.stringify(known(s));
  learn(s, value);
  if (JSON.stringify(known(s)) !== before) setError(s, '');
  place(s);
}

function applyChange(e) {
  for (const [name, value] of Object.entries(e.settings || {})) {
    const s = state.settings.get(name);
    if (s && shownHere(s, e.channel, e.output)) takeChange(s, value);
  }
  if (e.status) showStatus(e.status);
  if (e.pictures) schedulePictures();
}

function handleEvent(block) {
  let id = '';
  let type = 'message';
  let data = '';
  for (const line of block.split('\n')) {
    if (line.startsWith('id: ')) id = line.slice(4);
    else if (line.startsWith('event: ')) type = line.slice(7);
    else if (line.startsWith('data: ')) data += line.slice(6);
  }
  const dash = id.lastIndexOf('-');
  if (!data || dash < 0) return;
  const run = id.slice(0, dash);
  const n = Number(id.slice(dash + 1));
  // A new run is a new server: the stream that brought it was opened anew,
  // and the tab read everything again then (catchUp).
  if (run !== state.eventRun) {
    if (state.eventRun) appendLog('— the panel\'s server started again; the lines below are its board\'s —');
    state.eventRun = run;
    state.lastEvent = 0;
  }
  if (n <= state.lastEvent) return;
  state.lastEvent = n;
  let e;
  try {
    e = JSON.parse(data);
  } catch (err) {
    return;
  }
  if (type === 'line') appendLog(e.text, e.time);
  else if (type === 'progress') showProgress(e);
  else if (type === 'verdict') showVerdict(e);
  else if (type === 'changed') applyChange(e);
  else if (type === 'six-axis') {
    showSixAxis(e);
    schedulePictures();
  }
  else if (type === 'board') {
    if (e.state === 'lost') boardLost(e.reason);
    else boardAnswers();
  }
}

function setStream(how, why) {
  state.stream = how;
  state.streamWhy = why || '';
  const b = $('connection');
  if (how === 'open') b.dataset.opened = String(Number(b.dataset.opened || 0) + 1);
  updateBadge();
}

function shown() {
  return new Promise((done) => {
    const check = () => {
      if (document.hidden) return;
      document.removeEventListener('visibilitychange', check);
      done();
    };
    document.addEventListener('visibilitychange', check);
    check();
  });
}

async function readStream(r) {
  const reader = r.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    buffer += decoder.decode(value, { stream: true });
    let end;
    while ((end = buffer.indexOf('\n\n')) >= 0) {
      handleEvent(buffer.slice(0, end));
      buffer = buffer.slice(end + 2);
    }
  }
}

// A hidden tab gives its stream up, since a browser keeps only a few
// connections to one server, and opens a new one when it is shown again,
// then reads what it missed.
async function followEvents() {
  let abort = null;
  let opened = false;
  document.addEventListener('visibilitychange', () => {
    if (document.hidden && abort) abort.abort();
  });
  for (;;) {
    if (document.hidden) {
      setStream('paused');
      await shown();
    }
    abort = new AbortController();
    let pause = 2000;
    try {
      const r = await fetch('/api/events', { headers: headers(), signal: abort.signal });
      noteServer(true);
      if (r.ok) {
        setStream('open');
        say('stream', '');
        if (opened) catchUp();
        opened = true;
        await readStream(r);
      } else {
        let why = `${r.status} ${r.statusText}`.trim();
        try {
          why = (await r.json()).error || why;
        } catch (e) {
          // The status line says it.
        }
        setStream('refused', why);
        say('stream', `Live updates: the server refused this tab's event stream (${r.status}: ${why}); the tab asks again every 5 s.`);
        pause = 5000;
      }
    } catch (e) {
      if (!abort.signal.aborted) noteServer(false);
    }
    const hidden = abort.signal.aborted;
    abort = null;
    if (hidden) continue;
    if (state.stream === 'open') setStream('closed');
    await new Promise((done) => setTimeout(done, pause));
  }
}

// --- start ----------------------------------------------------------------------------------

function takeToken() {
  const m = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash);
  if (m) {
    sessionStorage.setItem('c812-token', m[1]);
    history.replaceState(null, '', location.pathname);
  }
  state.token = sessionStorage.getItem('c812-token') || '';
}

async function start() {
  takeToken();
  followTabs();
  $('channel-select').addEventListener('change', loadSettings);
  $('channel-select').addEventListener('change', loadSixAxis);
  buildColour();
  $('output-select').addEventListener('change', loadSettings);
  $('reload-settings').addEventListener('click', loadSettings);
  $('settings-filter').addEventListener('input', filterSettings);
  $('help-toggle').addEventListener('change', () => $('settings').classList.toggle('help-on', $('help-toggle').checked));
  $('refresh-status').addEventListener('click', () => refreshStatus());
  $('refresh-pictures').addEventListener('click', refreshPictures);
  $('reconnect').addEventListener('click', reconnect);
  $('message-close').addEventListener('click', () => {
    state.messages.clear();
    say('', '');
  });
  $('formats-read').addEventListener('click', loadFormats);
  $('upload-start').addEventListener('click', startUpload);
  $('preset-download').addEventListener('click', downloadPreset);
  $('preset-check').addEventListener('click', checkPresetFile);
  $('preset-apply').addEventListener('click', applyPresetFile);
  $('preset-save').addEventListener('click', savePreset);
  $('dump-bank-read').addEventListener('click', () => dump('/api/registers/' + encodeURIComponent($('dump-bank').value.trim()), 'bank ' + $('dump-bank').value.trim()));
  $('dump-device-read').addEventListener('click', () => dump('/api/i2c/' + $('dump-device').value, $('dump-device').value));
  followEvents();
  await reloadAll();
  await loadActions();
  await loadPresetList();
  await loadSixAxis();
  if (state.board === 'lost') lock(true);
  // The time the panel took to fill, for the browser test's figure.
  document.body.dataset.ready = String(Math.round(performance.now()));
  setInterval(() => { if (!document.hidden) refreshStatus(true); }, 5000);
}

start();
