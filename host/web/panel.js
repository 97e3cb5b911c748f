// The panel's page: builds a control for every setting the server lists,
// sends each change at once and shows the board's read-back, follows the
// server's event stream for the board's lines, upload progress and
// verdicts, and shows the simulated board's output pictures.
'use strict';

const state = {
  token: '',
  settings: new Map(), // name -> setting as listed, with its row element
  formats: [],
  layout: null,
  pictures: false,
  // The server run the events came from (its ids are RUN-N) and the last N
  // seen: a restarted server counts from 1 again.
  eventRun: '',
  lastEvent: 0,
  pictureTimer: 0,
  pictureUrls: {},
};

const $ = (id) => document.getElementById(id);

function selection() {
  return { channel: Number($('channel-select').value), output: Number($('output-select').value) };
}

function headers(extra) {
  const h = Object.assign({}, extra || {});
  if (state.token) h.Authorization = 'Bearer ' + state.token;
  return h;
}

function showMessage(text) {
  const m = $('message');
  m.textContent = text;
  m.hidden = !text;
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
    return { ok: false, status: 0, body: { error: 'the panel\'s server does not answer: ' + e.message } };
  }
  let parsed = {};
  const type = r.headers.get('Content-Type') || '';
  if (type.startsWith('application/json')) parsed = await r.json();
  else if (!r.ok) parsed = { error: r.status + ' ' + r.statusText };
  if (r.status === 401) showMessage('This panel needs its token: open the address c812ctl serve printed, with #token=….');
  return { ok: r.ok, status: r.status, body: parsed, response: r };
}

function text(value, s) {
  if (value === null || value === undefined) return '—';
  if (typeof value === 'boolean') return value ? 'on' : 'off';
  if (typeof value === 'object') return value.name ? value.name + ' (row ' + value.row + ')' : 'row ' + value.row;
  if (s && s.type === 'hundredths') return Number(value).toFixed(2) + (s.unit ? ' ' + s.unit : '');
  return String(value) + (s && s.unit && s.type === 'int' ? ' ' + s.unit : '');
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

// --- settings --------------------------------------------------------------

function showValue(s, value) {
  s.value = value;
  s.readBack.textContent = text(value, s);
  for (const c of s.controls) {
    if (c.type === 'checkbox') c.checked = value === true;
    else if (c.tagName === 'SELECT') c.value = s.type === 'format' ? (value && value.name) || '' : String(value ?? '');
    else if (value !== null && value !== undefined) c.value = value;
  }
}

async function send(s, value) {
  const row = s.row;
  row.classList.add('busy');
  s.error.textContent = '';
  const sel = selection();
  const r = await api('PUT', '/api/settings/' + encodeURIComponent(s.name),
    { value, channel: sel.channel, output: sel.output });
  row.classList.remove('busy');
  if (r.body.value !== undefined) showValue(s, r.body.value);
  else showValue(s, s.value);
  if (!r.ok) {
    let why = r.body.error || 'refused';
    if (r.body.range && !why.includes(r.body.range)) why += ' (range ' + r.body.range + ')';
    s.error.textContent = why;
    showMessage(why.startsWith(s.name) ? why : s.name + ': ' + why);
    return;
  }
  showMessage('');
  if (s.name === 'layout' || s.scope === 'output') refreshStatus();
  schedulePictures();
}

function controlsFor(s) {
  const attrs = { 'data-setting': s.name, 'aria-label': s.name };
  if (s['read-only']) return [];
  if (s.type === 'bool') {
    const c = element('input', Object.assign({ type: 'checkbox', class: 'switch', role: 'switch' }, attrs));
    c.addEventListener('change', () => send(s, c.checked));
    return [c];
  }
  if (s.type === 'menu' || s.type === 'format') {
    const c = element('select', attrs);
    const names = s.type === 'menu' ? s.items : state.formats.map((f) => f.name);
    if (s.type === 'format') c.append(element('option', { value: '', text: '(not set)' }));
    for (const n of names) c.append(element('option', { value: n, text: n }));
    c.addEventListener('change', () => { if (c.value !== '') send(s, c.value); });
    return [c];
  }
  const step = s.type === 'hundredths' ? '0.01' : '1';
  const number = element('input', Object.assign({ type: 'number', min: s.min, max: s.max, step }, attrs));
  number.addEventListener('change', () => {
    if (number.value === '') return;
    send(s, Number(number.value));
  });
  const out = [number];
  // A slider where the range is one an operator can sweep by hand.
  if (s.max - s.min <= 4096) {
    const slider = element('input', Object.assign({ type: 'range', min: s.min, max: s.max, step }, attrs));
    slider.addEventListener('input', () => { number.value = slider.value; });
    slider.addEventListener('change', () => send(s, Number(slider.value)));
    out.unshift(slider);
  }
  return out;
}

function buildSettings(listing) {
  const box = $('settings');
  box.textContent = '';
  state.settings.clear();
  for (const group of listing.groups) {
    const details = element('details', { open: '' }, [element('summary', { text: group.name })]);
    for (const s of group.settings) {
      s.controls = controlsFor(s);
      s.readBack = element('output', { 'data-value': s.name });
      s.error = element('span', { class: 'error', 'data-error': s.name });
      const unit = s.unit && s.type !== 'menu' ? ' ' + s.unit : '';
      let note = s.type === 'format' ? 'mode table' : s.range + unit;
      if (!s.readable) note += ' · write only';
      if (s['read-clears']) note += ' · read clears it';
      s.row = element('div', { class: 'row', 'data-row': s.name }, [
        element('label', { text: s.name, title: s.help }),
        element('div', { class: 'control' }, s.controls),
        s.readBack,
        element('span', { class: 'range', text: note, title: s.help }),
        s.error,
      ]);
      if (s['read-clears']) {
        const read = element('button', { type: 'button', text: 'Read' });
        read.addEventListener('click', () => readOne(s));
        s.row.children[1].append(read);
      }
      showValue(s, s.value);
      if (!s.readable) s.readBack.textContent = '(write only)';
      state.settings.set(s.name, s);
      details.append(s.row);
    }
    box.append(details);
  }
}

async function readOne(s) {
  const sel = selection();
  const r = await api('GET', `/api/settings/${encodeURIComponent(s.name)}?channel=${sel.channel}&output=${sel.output}`);
  if (r.ok) showValue(s, r.body.value);
  else s.error.textContent = r.body.error;
}

async function loadSettings() {
  const sel = selection();
  const r = await api('GET', `/api/settings?channel=${sel.channel}&output=${sel.output}`);
  // Another channel or output chosen meanwhile: its own load draws them.
  const now = selection();
  if (now.channel !== sel.channel || now.output !== sel.output) return;
  if (!r.ok) {
    showMessage('settings: ' + r.body.error);
    return;
  }
  buildSettings(r.body);
  document.body.dataset.settingsFor = `${r.body.channel}/${r.body.output}`;
}

// --- status and pictures ---------------------------------------------------

function table(head, rows) {
  const t = element('table', {}, [element('tr', {}, head.map((h) => element('th', { text: h })))]);
  for (const r of rows) t.append(element('tr', {}, r.map((c) => (c instanceof Node ? element('td', {}, [c]) : element('td', { text: c })))));
  return t;
}

async function refreshStatus() {
  const r = await api('GET', '/api/status');
  if (!r.ok) {
    showMessage('status: ' + r.body.error);
    return;
  }
  const s = r.body;
  $('firmware').textContent = 'firmware ' + s.firmware;
  state.layout = s.layout;
  state.pictures = s.pictures;
  const box = $('status');
  box.textContent = '';
  box.append(element('dl', {}, [
    element('dt', { text: 'firmware' }), element('dd', { 'data-status': 'firmware', text: s.firmware }),
    element('dt', { text: 'layout' }), element('dd', { 'data-status': 'layout', text: s.layout ?? '—' }),
    element('dt', { text: 'genlock' }), element('dd', { text: s['genlock-type'] === 1 ? 'multi-sync circuit' : 'no multi-sync circuit' }),
  ]));
  box.append(table(['channel', 'input', 'signal', 'format', 'field rate'], s.channels.map((c) => [
    String(c.channel), c.input ?? '—',
    c.signal ? 'id ' + c['signal-id'] : element('span', { class: 'nosignal', text: 'no signal' }),
    c.format || '—', c['field-rate'] !== null ? c['field-rate'].toFixed(2) + ' Hz' : '—'])));
  box.append(table(['output', 'format', 'total', 'active', 'rate', 'scan'], s.outputs.map((o) => [
    String(o.output), o.format || 'not set', `${o.htotal}x${o.vtotal}`, `${o.hactive}x${o.vactive}`,
    o.rate !== null ? o.rate.toFixed(2) + ' Hz' : 'not reported', o.interlaced ? 'interlaced' : 'progressive'])));
  $('pictures').hidden = !s.pictures;
  $('figure-2').hidden = !(s.layout === 'prepro' || s.layout === 'dual');
}

async function loadPicture(output) {
  const img = $('output-' + output);
  const r = await api('GET', `/api/snapshot/${output}.png`);
  if (!r.ok) {
    $('picture-note').textContent = `output ${output}: ${r.body.error}`;
    return;
  }
  const blob = await r.response.blob();
  if (state.pictureUrls[output]) URL.revokeObjectURL(state.pictureUrls[output]);
  state.pictureUrls[output] = URL.createObjectURL(blob);
  img.src = state.pictureUrls[output];
  img.dataset.loaded = String(Number(img.dataset.loaded || 0) + 1);
}

async function refreshPictures() {
  if (!state.pictures) return;
  $('picture-note').textContent = '';
  await loadPicture(1);
  if (!$('figure-2').hidden) await loadPicture(2);
}

// Several changes in a row cost one pair of pictures.
function schedulePictures() {
  clearTimeout(state.pictureTimer);
  state.pictureTimer = setTimeout(refreshPictures, 150);
}

// --- actions, mode table, dumps ---------------------------------------------

async function loadActions() {
  const r = await api('GET', '/api/actions');
  if (!r.ok) return;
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
    button.addEventListener('click', async () => {
      const sel = selection();
      const body = { channel: sel.channel, output: sel.output };
      if (arg) body.argument = Number(arg.value);
      const res = await api('POST', '/api/actions/' + encodeURIComponent(a.name), body);
      showMessage(res.ok ? '' : a.name + ': ' + res.body.error);
      if (res.ok) {
        refreshStatus();
        schedulePictures();
      }
    });
    box.append(element('div', { class: 'action' }, parts));
  }
}

async function loadFormats() {
  const r = await api('GET', '/api/formats');
  if (!r.ok) {
    showMessage('mode table: ' + r.body.error);
    return false;
  }
  state.formats = r.body.formats;
  const cols = state.formats.length ? Object.keys(state.formats[0]) : ['row', 'name'];
  const t = $('formats');
  t.replaceWith(Object.assign(table(cols, state.formats.map((f) => cols.map((c) => String(f[c])))), { id: 'formats' }));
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

// --- upload ------------------------------------------------------------------

function showProgress(p) {
  $('upload-progress').value = p.percent;
  $('upload-percent').textContent = p.percent + ' %';
}

function showVerdict(v) {
  const box = $('upload-verdict');
  box.className = v.installed ? 'good' : 'bad';
  box.textContent = v.installed
    ? `${v.upload}: ${v.bytes} bytes installed (checksum 0x${v.checksum.toString(16).padStart(4, '0')}); it takes effect at the board's next start`
    : `${v.upload || 'upload'}: ${v.error}`;
}

async function startUpload() {
  const file = $('upload-file').files[0];
  if (!file) {
    showVerdict({ installed: false, error: 'choose a file first' });
    return;
  }
  $('upload-verdict').textContent = 'sending ' + file.name + '…';
  $('upload-verdict').className = '';
  showProgress({ percent: 0 });
  const kind = $('upload-kind').value;
  const r = await api('POST', '/api/upload/' + kind, file, 'application/octet-stream');
  showVerdict(Object.assign({ upload: kind }, r.body));
}

// --- event stream --------------------------------------------------------------

function appendLog(line) {
  const log = $('log');
  const atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
  log.append(line + '\n');
  while (log.childNodes.length > 500) log.removeChild(log.firstChild);
  if (atEnd) log.scrollTop = log.scrollHeight;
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
  const run = id.slice(0, dash);
  const n = Number(id.slice(dash + 1));
  if (!data || dash < 0) return;
  if (run !== state.eventRun) {
    state.eventRun = run;
    state.lastEvent = 0;
  }
  if (n <= state.lastEvent) return;
  state.lastEvent = n;
  const e = JSON.parse(data);
  if (type === 'line') appendLog(e.text);
  else if (type === 'progress') showProgress(e);
  else if (type === 'verdict') showVerdict(e);
  else if (type === 'setting') {
    const s = state.settings.get(e.name);
    const sel = selection();
    const here = !s || s.scope === 'board' || (s.scope === 'channel' ? e.channel === sel.channel : e.output === sel.output);
    if (s && here && e.value !== undefined) showValue(s, e.value);
  }
}

// 'open', 'closed' (and trying again) or 'paused' (the tab is hidden).
function setStream(how) {
  const b = $('connection');
  b.textContent = { open: 'connected', closed: 'no connection to the panel', paused: 'paused while hidden' }[how];
  b.className = how === 'open' ? 'badge' : 'badge off';
  b.dataset.stream = how;
  if (how === 'open') b.dataset.opened = String(Number(b.dataset.opened || 0) + 1);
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

// A hidden tab gives its stream up, since a browser keeps only a few
// connections to one server, and opens a new one when it is shown again;
// the new stream's replay brings what it missed.
async function followEvents() {
  let abort = null;
  document.addEventListener('visibilitychange', () => {
    if (document.hidden && abort) abort.abort();
  });
  for (;;) {
    if (document.hidden) {
      setStream('paused');
      await shown();
    }
    abort = new AbortController();
    try {
      const r = await fetch('/api/events', { headers: headers(), signal: abort.signal });
      if (!r.ok) throw new Error(String(r.status));
      setStream('open');
      const reader = r.body.getReader();
      const decoder = new TextDecoder();
      let buffer = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffer += decoder.decode(value, { stream: true });
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          handleEvent(buffer.slice(0, end));
          buffer = buffer.slice(end + 2);
        }
      }
    } catch (e) {
      // Reconnects below.
    }
    const hidden = abort.signal.aborted;
    abort = null;
    if (hidden) continue;
    setStream('closed');
    await new Promise((done) => setTimeout(done, 2000));
  }
}

// --- start -------------------------------------------------------------------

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
  $('channel-select').addEventListener('change', loadSettings);
  $('output-select').addEventListener('change', loadSettings);
  $('reload-settings').addEventListener('click', loadSettings);
  $('refresh-status').addEventListener('click', refreshStatus);
  $('refresh-pictures').addEventListener('click', refreshPictures);
  $('formats-read').addEventListener('click', loadFormats);
  $('upload-start').addEventListener('click', startUpload);
  $('dump-bank-read').addEventListener('click', () => dump('/api/registers/' + encodeURIComponent($('dump-bank').value.trim()), 'bank ' + $('dump-bank').value.trim()));
  $('dump-device-read').addEventListener('click', () => dump('/api/i2c/' + $('dump-device').value, $('dump-device').value));
  followEvents();
  await refreshStatus();
  await loadFormats();
  await loadSettings();
  await loadActions();
  await refreshPictures();
  // The time the panel took to fill, for the browser test's figure.
  document.body.dataset.ready = String(Math.round(performance.now()));
  setInterval(() => { if (!document.hidden) refreshStatus(); }, 5000);
}

start();
