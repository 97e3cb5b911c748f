#!/usr/bin/python3
"""The panel in a real browser: headless Chromium drives the page of
`c812ctl --sim serve` as an operator would and checks what it shows.

    panel_browser_test.py --ctl build/default/c812ctl --table data/ORVANTA_SigModeTBL.csv
                          [--screenshot FILE.png]

The cases, in order (each leaves the board as the next expects it):
- a tab refused an event stream (the server's limit) says why, and connects
  once a stream is free;
- honest controls on a fresh board: write-only settings show "not read back"
  and their default, on/off settings are switches, the format menu names
  every row once and sends the row chosen, a decimal setting steps by its
  resolution and shows its unit, a number box that cannot be sent says why;
- brightness-r of channel 1 set with its control: -10 read back, output 1's
  picture changes;
- the layout set in one window reaches another window's window-width
  read-back and pictures (output 2's in the dual layout), without a reload;
- a mode table upload: 100 % and the verdict; the same file as a program:
  refused, with the board's lines; a refused value's error;
- presets: the board saved under a name is listed and loaded back, and one
  deleted after a confirmation; the
  board's preset downloads as a file; a file's differences are shown first
  and loaded on confirmation; a file of another firmware is loaded only
  when asked again;
- a setting's and its group's reset read back the defaults;
- the filter box shows only the settings whose name or help holds its words;
- the front view: each channel's inputs as buttons with the board's signal
  and format, the layouts with their diagrams, the output formats by name
  and the named presets, each sending what it shows;
- a six-axis slider sends the channel's set and the channel's picture
  changes; the other channel shows the neutral set, never sent;
- a new tab shows no earlier upload's verdict; a tab hidden by it gives its
  stream up and catches up when shown;
- a table of viewports (360 to 2560 px), in both views: no horizontal
  scrolling, no read-back over its control, every control shown, every group
  reachable, pictures in their own shape;
- a killed board shown as lost, also by a page opened then, and a reconnect
  reading everything again;
- a restarted server: the page reads everything again from the new board.
Every wait is for something the page shows, bounded so that a broken page
fails instead of hanging.
"""
import argparse
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.parse

try:
    from selenium import webdriver
    from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    print("panel browser test: needs python3-selenium (scripts/setup.sh installs it)")
    sys.exit(1)

CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"
# Bound of every wait: far above what the page needs, so a slow machine passes,
# and below the default test preset's timeout, so a broken page fails with its
# message instead of being killed by ctest.
BOUND_S = 100
# The widths of a small and a common phone, a tablet, a laptop, a desktop
# and a large screen.
VIEWPORTS = (360, 390, 768, 1366, 1920, 2560)


# The named presets of the panels started here, away from the user's own.
PRESETS_HOME = tempfile.mkdtemp(prefix="c812-panel-data-")


def start_panel(ctl, http_address="127.0.0.1:0"):
    """c812ctl --sim serve; returns the process and the URL it printed."""
    env = dict(os.environ, XDG_DATA_HOME=PRESETS_HOME)
    proc = subprocess.Popen([ctl, "--sim", "serve", "--http", http_address],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    for line in proc.stdout:
        m = re.search(r"the panel is at (http://\S+)", line)
        if m:
            return proc, m.group(1)
    raise SystemExit("panel browser test: c812ctl serve printed no address")


def stop_panel(proc):
    proc.terminate()
    proc.wait(timeout=BOUND_S)


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ("--headless=new", "--disable-dev-shm-usage", "--disable-gpu",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--window-size=1600,1300",
                "--user-data-dir=" + profile):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(executable_path=DRIVER), options=options)


class Api:
    """The panel's API, as a script next to the page uses it."""

    def __init__(self, url):
        u = urllib.parse.urlsplit(url)
        self.host, self.port = u.hostname, u.port

    def connection(self):
        return http.client.HTTPConnection(self.host, self.port, timeout=BOUND_S)

    def call(self, method, path, body=None):
        c = self.connection()
        data = None if body is None else json.dumps(body)
        headers = {"Content-Type": "application/json"} if body is not None else {}
        c.request(method, path, data, headers)
        r = c.getresponse()
        answer = json.loads(r.read() or b"{}")
        c.close()
        return r.status, answer

    def value(self, name, channel=0, output=1):
        status, answer = self.call("GET", f"/api/settings/{name}?channel={channel}&output={output}")
        assert status == 200, f"GET {name}: {status} {answer}"
        return answer["value"]

    def open_stream(self):
        """An event stream held open; returns (status, connection, response)."""
        c = self.connection()
        c.request("GET", "/api/events")
        r = c.getresponse()
        return r.status, c, r


# A digest of the picture the page shows in img#output-N: its pixels, drawn
# on a canvas (the picture is the page's own, so the canvas can be read).
PICTURE_DIGEST = """
const img = document.getElementById(arguments[0]);
if (!img.complete || !img.naturalWidth) return '';
const c = document.createElement('canvas');
c.width = img.naturalWidth;
c.height = img.naturalHeight;
const g = c.getContext('2d');
g.drawImage(img, 0, 0);
const px = g.getImageData(0, 0, c.width, c.height).data;
let h = 2166136261;
for (let i = 0; i < px.length; ++i) h = Math.imul(h ^ px[i], 16777619) >>> 0;
return c.width + 'x' + c.height + ':' + h.toString(16);
"""

# What is wrong with the page's layout at the present viewport, one sentence
# a fault: the page wider than the viewport, a read-back drawn over its
# control, a control not shown or outside the viewport, a card's contents
# wider than the card (a table scrolls inside its card), a group or card that
# cannot be reached, a picture out of its own shape.
LAYOUT_FAULTS = """
const faults = [];
const width = window.innerWidth;
const page = document.documentElement.scrollWidth;
if (page > width) faults.push(`the page is ${page} px wide in ${width} px`);
const over = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const settingsShown = !document.getElementById('settings-section').hidden;
for (const row of settingsShown ? document.querySelectorAll('#settings .row') : []) {
  const name = row.dataset.row;
  const value = row.querySelector('output').getBoundingClientRect();
  if (value.width === 0 || value.left < 0 || value.right > width) faults.push(`${name}: its read-back is outside the viewport`);
  for (const c of row.querySelectorAll('[data-setting]')) {
    const r = c.getBoundingClientRect();
    const what = `${name}: its ${c.type || c.tagName.toLowerCase()}`;
    if (r.width === 0 || r.height === 0) faults.push(`${what} is not shown`);
    else if (r.left < 0 || r.right > width) faults.push(`${what} reaches ${Math.round(r.left)}..${Math.round(r.right)} px`);
    if (over(value, r)) faults.push(`${what} lies under its read-back`);
  }
}
if (!document.getElementById('front-section').hidden) {
  for (const c of document.querySelectorAll('#front-section button, #front-section select')) {
    const r = c.getBoundingClientRect();
    const what = `front view: ${c.dataset.input || c.dataset.layout || c.dataset.recall || c.getAttribute('aria-label')}`;
    if (r.width === 0 || r.height === 0) faults.push(`${what} is not shown`);
    else if (r.left < 0 || r.right > width) faults.push(`${what} reaches ${Math.round(r.left)}..${Math.round(r.right)} px`);
  }
}
for (const card of document.querySelectorAll('.card')) {
  if (card.offsetParent === null) continue;
  const r = card.getBoundingClientRect();
  if (r.left < 0 || r.right > width) faults.push(`card ${card.id} reaches ${Math.round(r.left)}..${Math.round(r.right)} px`);
  if (card.scrollWidth > card.clientWidth) faults.push(`card ${card.id} holds ${card.scrollWidth} px in ${card.clientWidth} px`);
}
for (const head of document.querySelectorAll('#settings summary, main h2')) {
  if (head.offsetParent === null) continue;
  head.scrollIntoView({ block: 'center' });
  const r = head.getBoundingClientRect();
  const hit = document.elementFromPoint(r.left + Math.min(r.width / 2, 10), r.top + r.height / 2);
  if (!hit || !head.contains(hit)) faults.push(`"${head.textContent.trim()}" cannot be reached`);
}
for (const img of document.querySelectorAll('figure img')) {
  if (img.offsetParent === null || !img.naturalWidth) continue;
  const r = img.getBoundingClientRect();
  const want = img.naturalWidth / img.naturalHeight;
  // The border adds a pixel on each side.
  const shown = (r.width - 2) / (r.height - 2);
  if (Math.abs(shown / want - 1) > 0.01) faults.push(`${img.id}: ${img.naturalWidth}x${img.naturalHeight} drawn ${Math.round(r.width)}x${Math.round(r.height)}`);
}
window.scrollTo(0, 0);
return faults;
"""


class Panel:
    """One browser on one panel server, with the waits every case uses."""

    def __init__(self, driver, url):
        self.driver = driver
        self.url = url
        self.api = Api(url)
        self.wait = WebDriverWait(driver, BOUND_S)

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def text_of(self, css):
        # The page redraws parts (the status) as it refreshes them.
        try:
            return self.find(css).text
        except Exception:
            return ""

    def attribute(self, css, name):
        try:
            return self.find(css).get_attribute(name)
        except Exception:
            return None

    def until(self, check, what):
        try:
            return self.wait.until(lambda d: check())
        except TimeoutException:
            raise AssertionError(what)

    def wait_text(self, css, want, what):
        self.until(lambda: want(self.text_of(css)), f"{what}: the page shows '{self.text_of(css)}'")

    def read_back(self, name):
        return self.text_of(f'[data-value="{name}"]')

    def open(self):
        self.driver.get(self.url)
        return self.until(lambda: self.attribute("body", "data-ready"), "the page is never filled")

    def view(self, tab):
        """The front view ('front') or the whole settings list ('settings')."""
        if self.attribute(f"#tab-{tab}", "aria-selected") != "true":
            self.find(f"#tab-{tab}").click()
        self.until(lambda: self.find(f"#{tab}-section").is_displayed(), f"the {tab} view is not shown")

    def choose(self, channel, output=1):
        self.view("settings")
        Select(self.find("#channel-select")).select_by_value(str(channel))
        Select(self.find("#output-select")).select_by_value(str(output))
        self.until(lambda: self.attribute("body", "data-settings-for") == f"{channel}/{output}",
                   f"the settings of channel {channel}, output {output} are never drawn")

    def type_into(self, name, text):
        box = self.find(f'input[type=number][data-setting="{name}"]')
        box.clear()
        box.send_keys(text, Keys.TAB)

    def loaded(self, output):
        return int(self.attribute(f"#output-{output}", "data-loaded") or 0)

    def badge(self):
        return self.text_of("#connection")


def check_stream_limit(p):
    """The server's event streams all taken: the page says so, then connects."""
    held = []
    try:
        while True:
            status, c, r = p.api.open_stream()
            if status != 200:
                refusal = json.loads(r.read())["error"]
                c.close()
                break
            held.append(c)
        p.open()
        p.wait_text("#connection", lambda t: t == refusal, "badge with every stream taken")
        p.wait_text("#message", lambda t: f"503: {refusal}" in t, "message with every stream taken")
        print(f"streams: {len(held)} held, the page says '{p.badge()}'")
    finally:
        for c in held:
            c.close()

    # The server finds a stream's client gone when it next writes to it.
    def freed():
        p.api.call("PUT", "/api/settings/layout", {"value": "pip"})
        return p.badge() == "connected"
    p.until(freed, f"the page never connects once streams are free: '{p.badge()}'")
    p.wait_text("#message", lambda t: "event stream" not in t, "the refusal's message after connecting")
    print("streams: freed, the page connected")


def check_honest_controls(p):
    """A fresh board's channel 0 and output 1 as the page shows them."""
    p.choose(0, 1)
    for name, shown in (("rotate", "0"), ("fade-time", "0 × 0.1 s"), ("color-key-alpha", "0")):
        assert p.read_back(name) == f"not read back (default {shown})", f"{name}: '{p.read_back(name)}'"
        for control in p.driver.find_elements(By.CSS_SELECTOR, f'[data-setting="{name}"]'):
            assert control.get_attribute("value") == "0", f"{name}'s control shows {control.get_attribute('value')}"
    for name, on in (("no-signal-black", True), ("freeze", False), ("flip", False)):
        switch = p.find(f'input[type=checkbox][data-setting="{name}"]')
        assert switch.is_selected() == on, f"{name}'s switch is {'on' if switch.is_selected() else 'off'}"
    assert p.read_back("no-signal-black") == "not read back (default on)", p.read_back("no-signal-black")

    for sent in ("2", "0"):
        p.type_into("rotate", sent)
        p.wait_text('[data-value="rotate"]', lambda t: t == "sent " + sent, "rotate after sending " + sent)

    rate = p.find('input[type=number][data-setting="timing-rate"]')
    assert rate.get_attribute("step") == "0.01", f"timing-rate steps by {rate.get_attribute('step')}"
    p.type_into("timing-rate", "59.94")
    p.wait_text('[data-value="timing-rate"]', lambda t: t == "59.94 Hz", "timing-rate read-back")

    for typed in ("", "abc", "1.5"):
        p.type_into("brightness-g", typed)
        p.wait_text('[data-error="brightness-g"]', lambda t: "brightness-g" in t and t != "",
                    f"brightness-g's box holding '{typed}'")
        assert p.read_back("brightness-g") == "0", p.read_back("brightness-g")
        print(f"box '{typed}': " + p.text_of('[data-error="brightness-g"]'))
    print("controls: write-only defaults and what was sent, switches, steps, boxes that say why")


def check_format_menu(p):
    """Every row named once, and the row chosen is the row sent; the
    720x480i picture that follows keeps its own shape (checked with the
    viewports)."""
    p.choose(0, 1)
    menu = Select(p.find('select[data-setting="output-format"]'))
    names = [o.text for o in menu.options]
    assert len(names) == len(set(names)), f"the format menu names a row twice: {names}"
    formats = p.api.call("GET", "/api/formats")[1]["formats"]
    name = next(f["name"] for f in formats if [g["name"] for g in formats].count(f["name"]) > 1)
    second = [f["row"] for f in formats if f["name"] == name][1]
    menu.select_by_value(str(second))
    p.wait_text('[data-value="output-format"]', lambda t: t == f"{name} (row {second})",
                "output-format after choosing the second row of a name")
    p.until(lambda: p.driver.execute_script(PICTURE_DIGEST, "output-1").startswith("720x"),
            "output 1's picture is not read again after the format change")
    # The board's lines about the new format, each with its time; the
    # panel's own picture refreshes are not among them.
    p.wait_text("#log", lambda t: t != "", "the board log after a format change")
    lines = p.text_of("#log").splitlines()
    untimed = [line for line in lines if not re.match(r"\d\d:\d\d:\d\d\.\d{3}  ", line)]
    assert not untimed, f"log lines without a time: {untimed}"
    assert not any("panel-snapshot" in line for line in lines), f"the log shows picture refreshes: {lines}"
    print(f"formats: {len(names)} named once, row {second} ({name}) sent and read back")


def check_brightness(p):
    p.choose(1, 1)
    before = p.driver.execute_script(PICTURE_DIGEST, "output-1")
    assert before.startswith("1920x1080:"), f"output 1 shows no 1920x1080 picture ({before})"
    p.type_into("brightness-r", "-10")
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "-10", "brightness-r read-back")
    p.until(lambda: p.driver.execute_script(PICTURE_DIGEST, "output-1") not in ("", before),
            "output 1's picture did not change after brightness-r = -10")
    print("brightness-r: -10 read back, output 1's picture changed")


def check_layout_in_two_windows(p):
    """The layout set in one window reaches the other's read-backs and pictures."""
    first = p.driver.current_window_handle
    p.choose(0, 1)
    p.driver.switch_to.new_window("window")
    second = p.driver.current_window_handle
    p.open()
    p.choose(0, 1)
    p.wait_text("#connection", lambda t: t == "connected", "the second window's stream")
    before_width = p.api.value("window-width")
    p.driver.switch_to.window(first)
    assert not p.driver.execute_script("return document.hidden"), "the first window is hidden"
    pictures = p.loaded(1)
    p.driver.switch_to.window(second)
    Select(p.find('select[data-setting="layout"]')).select_by_value("sbs")
    p.wait_text('[data-value="layout"]', lambda t: t == "sbs", "layout read-back")
    width = p.api.value("window-width")
    assert width != before_width, f"window-width stays {width} with sbs"
    p.driver.switch_to.window(first)
    p.wait_text('[data-value="window-width"]', lambda t: t == f"{width} px", "the other window's window-width")
    p.wait_text('[data-status="layout"]', lambda t: t == "sbs", "the other window's status")
    p.until(lambda: p.loaded(1) > pictures, "the other window's picture is not read again")
    print(f"layout: sbs in one window; the other shows window-width {width} px and a new picture")
    # Output 2 runs in the dual layout: the other window shows its picture.
    p.driver.switch_to.window(second)
    Select(p.find('select[data-setting="layout"]')).select_by_value("dual")
    p.wait_text('[data-value="layout"]', lambda t: t == "dual", "layout read-back")
    p.driver.close()
    p.driver.switch_to.window(first)
    p.until(lambda: p.find("#figure-2").is_displayed() and p.loaded(2) > 0,
            "the other window shows no picture of output 2 in the dual layout")
    print("layout: dual in one window; the other shows output 2's picture")


def check_upload_and_refusal(p, table):
    Select(p.find("#upload-kind")).select_by_value("table")
    p.find("#upload-file").send_keys(os.path.abspath(table))
    p.find("#upload-start").click()
    p.wait_text("#upload-percent", lambda t: t == "100 %", "upload progress")
    p.wait_text("#upload-verdict", lambda t: "installed" in t, "upload verdict")
    print("upload: " + p.text_of("#upload-verdict"))
    # A mode table is no program: the board says why it refuses it.
    Select(p.find("#upload-kind")).select_by_value("program")
    p.find("#upload-start").click()
    p.wait_text("#upload-verdict", lambda t: "refused" in t, "a refused upload's verdict")
    p.wait_text("#upload-lines", lambda t: "not an ELF program" in t, "the board's lines of a refused upload")
    print("refused upload: " + " / ".join(p.text_of("#upload-lines").splitlines()))

    p.choose(1, 1)
    p.type_into("brightness-r", "99999")
    p.wait_text('[data-error="brightness-r"]', lambda t: "-2048..2047" in t, "refused value's error")
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "-10", "brightness-r after the refusal")
    print("refused: " + p.text_of('[data-error="brightness-r"]'))


def check_presets(p):
    p.choose(1, 1)
    p.type_into("brightness-r", "-10")
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "-10", "brightness-r before the save")
    name = p.find("#preset-name")
    name.clear()
    name.send_keys("bench-a")
    p.find("#preset-save").click()
    p.wait_text("#preset-list", lambda t: "bench-a" in t, "the saved preset in the list")
    p.type_into("brightness-r", "5")
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "5", "brightness-r changed after the save")
    p.find('[data-preset="bench-a"]').click()
    p.wait_text("#preset-verdict", lambda t: t.startswith("bench-a: ") and "loaded" in t, "the named preset's load")
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "-10", "brightness-r after the named preset's load")
    print("named preset: " + p.text_of("#preset-verdict"))
    # One saved by mistake is deleted, once the operator confirms it.
    name.clear()
    name.send_keys("bench-b")
    p.find("#preset-save").click()
    p.wait_text("#preset-list", lambda t: "bench-b" in t, "the second preset in the list")
    p.find('[data-delete-preset="bench-b"]').click()
    p.until(lambda: expected_conditions.alert_is_present()(p.driver), "no confirmation before a preset is deleted").accept()
    p.wait_text("#preset-verdict", lambda t: t == "bench-b deleted", "the deleted preset's verdict")
    p.wait_text("#preset-list", lambda t: "bench-b" not in t and "bench-a" in t, "the list after the delete")
    assert p.api.call("GET", "/api/presets")[1]["presets"] == ["bench-a"], "bench-b is still kept"

    status, preset = p.api.call("GET", "/api/preset")
    assert status == 200, f"GET /api/preset: {status} {preset}"
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(preset, f)
        path = f.name
    try:
        p.type_into("brightness-r", "7")
        p.wait_text('[data-value="brightness-r"]', lambda t: t == "7", "brightness-r changed after the download")
        p.find("#preset-file").send_keys(path)
        p.find("#preset-check").click()
        p.wait_text("#preset-diff", lambda t: "channel 1 brightness-r: preset -10, board 7" in t,
                    "the file's differences")
        assert p.read_back("brightness-r") == "7", "the board changed before the load was confirmed"
        p.find("#preset-apply").click()
        p.wait_text('[data-value="brightness-r"]', lambda t: t == "-10", "brightness-r after the file's load")
        p.wait_text("#preset-verdict", lambda t: "loaded" in t, "the file's load")
        print("preset file: " + p.text_of("#preset-verdict"))

        # Another firmware's preset: nothing is sent until the operator asks again.
        preset["firmware"] = "0.1"
        with open(path, "w") as f:
            json.dump(preset, f)
        p.type_into("brightness-r", "7")
        p.wait_text('[data-value="brightness-r"]', lambda t: t == "7", "brightness-r before the other firmware's file")
        p.find("#preset-file").send_keys(path)
        p.find("#preset-check").click()
        p.until(lambda: p.find("#preset-apply").is_displayed(), "the other firmware's file is not offered")
        p.find("#preset-apply").click()
        p.wait_text("#preset-verdict", lambda t: "firmware 0.1" in t, "the other firmware's refusal")
        assert p.api.value("brightness-r", 1) == 7, "a preset of another firmware was sent unasked"
        p.find("#preset-verdict [data-force]").click()
        p.wait_text("#preset-verdict", lambda t: "loaded" in t, "the other firmware's file loaded all the same")
        p.wait_text('[data-value="brightness-r"]', lambda t: t == "-10", "brightness-r after loading it all the same")
        print("other firmware: refused first, loaded when asked again")
    finally:
        os.remove(path)
    check_preset_download(p)


def check_preset_download(p):
    """The board's preset saved by the page is the board's preset."""
    folder = tempfile.mkdtemp(prefix="c812-download-")
    try:
        p.driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
        p.find("#preset-download").click()
        path = os.path.join(folder, "c812-preset.json")

        def saved():
            try:
                with open(path) as f:
                    return json.load(f)
            except (OSError, ValueError):
                return None
        preset = p.until(saved, "the board's preset is never downloaded")
        assert preset["format"] == "c812-preset", preset.get("format")
        assert preset["channels"]["1"]["brightness-r"] == -10, preset["channels"]["1"]
        print(f"download: c812-preset.json, {sum(len(v) for v in preset['channels'].values())} channel settings")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check_resets(p):
    p.choose(1, 1)
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "-10", "brightness-r before the reset")
    p.find('[data-reset="brightness-r"]').click()
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "0", "brightness-r after its reset")
    p.type_into("brightness-g", "-10")
    p.wait_text('[data-value="brightness-g"]', lambda t: t == "-10", "brightness-g before the group's reset")
    p.find('[data-reset-group="channel"]').click()
    p.wait_text('[data-value="brightness-g"]', lambda t: t == "0", "brightness-g after the channel group's reset")
    assert p.attribute('details[data-group="Channel settings"]', "open") is not None, \
        "the group's reset folded the group"
    p.type_into("brightness-r", "-10")
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "-10", "brightness-r set again")
    print("resets: brightness-r and the channel group back at 0")


SLIDE = """
const s = document.getElementById(arguments[0]);
s.value = arguments[1];
s.dispatchEvent(new Event('input'));
s.dispatchEvent(new Event('change'));
"""


def check_filter(p):
    box = p.find("#settings-filter")
    box.send_keys("red bright")
    p.until(lambda: not p.find('[data-row="hue"]').is_displayed(), "hue is shown under the filter 'red bright'")
    assert p.find('[data-row="brightness-r"]').is_displayed(), "brightness-r is hidden by 'red bright'"
    assert not p.find('details[data-group="Board settings"]').is_displayed(), "a group with nothing left is shown"
    box.clear()
    box.send_keys(" ", Keys.BACKSPACE)
    p.until(lambda: p.find('[data-row="hue"]').is_displayed(), "hue stays hidden after the filter is cleared")
    print("filter: 'red bright' leaves brightness-r, an empty filter every setting")


def check_front_view(p):
    """The front view shows what the board's status says and sends what is pressed."""
    p.view("front")
    layout = p.api.call("GET", "/api/status")[1]["layout"]
    # A named preset is recalled with one press.
    p.api.call("PUT", "/api/settings/brightness-r", {"value": 3, "channel": 1})
    p.find('[data-recall="bench-a"]').click()
    p.wait_text("#front-verdict", lambda t: t.startswith("bench-a: ") and "loaded" in t, "the recalled preset")
    assert p.api.value("brightness-r", 1) == -10, "the recalled preset did not reach the board"

    def pressed(css):
        return [b.get_attribute("data-input") or b.get_attribute("data-layout")
                for b in p.driver.find_elements(By.CSS_SELECTOR, css) if b.get_attribute("aria-pressed") == "true"]

    def shows_status():
        status = p.api.call("GET", "/api/status")[1]
        for c in status["channels"]:
            buttons = f'[data-front-channel="{c["channel"]}"] [data-input]'
            if pressed(buttons) != [c["input"]]:
                return False
            signal = p.text_of(f'[data-front-channel="{c["channel"]}"] [data-input="{c["input"]}"] .signal')
            if signal != (c["format"] if c["signal"] else "no signal"):
                return False
        return pressed("[data-layout]") == [status["layout"]]

    p.until(shows_status, "the front view does not show the board's inputs and layout")
    ports = [b.get_attribute("data-input") for b in
             p.driver.find_elements(By.CSS_SELECTOR, '[data-front-channel="1"] [data-input]')]
    assert ports == ["hdmi1", "hdmi2", "aux1", "aux2"], ports
    p.find('[data-front-channel="1"] [data-input="hdmi1"]').click()
    p.until(lambda: p.api.value("input", 1) == "hdmi1", "channel 1's input button did not reach the board")
    p.until(shows_status, "the front view does not follow channel 1's input")
    # hdmi1 is channel 0's input too: both channels' buttons show its format.
    print("front inputs: channel 1 on hdmi1, shown as "
          + p.text_of('[data-front-channel="1"] [data-input="hdmi1"]').replace("\n", " "))
    p.find('[data-front-channel="1"] [data-input="hdmi2"]').click()
    p.until(lambda: p.api.value("input", 1) == "hdmi2", "channel 1's input back on hdmi2")

    for name, screens, windows in (("single", 1, 1), ("sbs", 1, 2), ("dual", 2, 2)):
        drawn = p.driver.find_elements(By.CSS_SELECTOR, f'[data-layout="{name}"] svg g')
        assert len(drawn) == screens, f"{name}: {len(drawn)} screens drawn"
        shown = p.driver.find_elements(By.CSS_SELECTOR, f'[data-layout="{name}"] svg rect[class^="ch"]')
        assert len(shown) == windows, f"{name}: {len(shown)} windows drawn"
    p.find('[data-layout="sbs"]').click()
    p.until(lambda: p.api.value("layout") == "sbs", "the sbs button did not reach the board")
    p.until(shows_status, "the front view does not follow the layout")
    p.wait_text('[data-status="layout"]', lambda t: t == "sbs", "the status card after the front's layout")
    p.find(f'[data-layout="{layout}"]').click()
    p.until(lambda: p.api.value("layout") == layout, f"the layout back at {layout}")

    formats = p.api.call("GET", "/api/formats")[1]["formats"]
    row = next(f["row"] for f in formats if f["name"] == "1280x720p60")
    menu = Select(p.find('select[data-front-format="1"]'))
    assert len(menu.options) == len(formats) + 1, f"{len(menu.options)} entries for {len(formats)} rows"
    pictures = p.loaded(1)
    menu.select_by_value(str(row))
    p.until(lambda: p.api.call("GET", "/api/status")[1]["outputs"][0]["format-row"] == row,
            "output 1's format menu did not reach the board")
    p.until(lambda: Select(p.find('select[data-front-format="1"]')).first_selected_option.text == "1280x720p60",
            "the front's format menu does not show the format in force")
    p.until(lambda: p.loaded(1) > pictures and
            p.driver.execute_script(PICTURE_DIGEST, "output-1").startswith("1280x720:"),
            "output 1's picture does not follow the front's format")
    print(f"front: bench-a recalled, layouts drawn and sent, output 1 at 1280x720p60 (row {row})")
    p.choose(1, 1)


def check_colour(p):
    p.choose(1, 1)
    p.wait_text("#colour-channel", lambda t: t == "channel 1", "the colour card's channel")
    # Channel 1 is output 2's picture in the dual layout.
    assert p.api.value("layout") == "dual", p.api.value("layout")
    before = p.driver.execute_script(PICTURE_DIGEST, "output-2")
    p.driver.execute_script(SLIDE, "six-red-gain", "150")
    p.wait_text("#colour-verdict", lambda t: t == "sent to channel 1", "the six-axis set's answer")
    p.until(lambda: p.driver.execute_script(PICTURE_DIGEST, "output-2") not in ("", before),
            "output 2's picture did not change with channel 1's red gain")
    p.wait_text("#colour-note", lambda t: "last set this server sent" in t, "the six-axis note")
    status, answer = p.api.call("GET", "/api/six-axis?channel=1")
    assert status == 200 and answer["set"]["red"]["gain"] == 150, f"six-axis of channel 1: {answer}"
    p.choose(0, 1)
    p.wait_text("#colour-channel", lambda t: t == "channel 0", "the colour card's channel 0")
    p.wait_text("#colour-note", lambda t: "Nothing sent yet" in t, "channel 0's six-axis note")
    p.wait_text('[data-colour="six-red-gain"]', lambda t: t == "100", "channel 0's red gain")
    print("six-axis: red gain 150 sent to channel 1; channel 0 neutral, never sent")
    p.choose(1, 1)


def check_hidden_tab(p):
    """A second tab hides the first, which gives its stream up; a change
    made meanwhile reaches the first tab when it is shown again."""
    first = p.driver.current_window_handle
    p.wait_text("#connection", lambda t: t == "connected", "the first tab's stream")
    opened = p.attribute("#connection", "data-opened")
    p.driver.switch_to.new_window("tab")
    p.open()
    p.choose(1, 1)
    pictures = p.loaded(1)
    p.type_into("brightness-r", "-20")
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "-20", "brightness-r in the second tab")
    # The change's event reads the pictures again; the stream's older events
    # came before it, and the earlier uploads are not among them.
    p.until(lambda: p.loaded(1) > pictures, "the second tab's picture is not read again")
    assert p.text_of("#upload-verdict") == "", "a new tab shows an earlier verdict: " + p.text_of("#upload-verdict")
    assert not p.find("#upload-percent").is_displayed(), "a new tab shows an earlier upload's progress"
    p.driver.close()
    p.driver.switch_to.window(first)
    p.until(lambda: p.attribute("#connection", "data-opened") == str(int(opened) + 1),
            "the first tab did not open a new stream when shown again")
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "-20", "brightness-r in the first tab")
    p.wait_text("#connection", lambda t: t == "connected", "the first tab's stream")
    print("tabs: a hidden tab closed its stream; shown again, it caught up with -20")


def set_viewport(p, width, height):
    p.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
    p.until(lambda: p.driver.execute_script("return window.innerWidth") == width,
            f"the viewport never becomes {width} px wide")


def check_viewports(p):
    for view in ("front", "settings"):
        p.view(view)
        for width in VIEWPORTS:
            set_viewport(p, width, 900)
            faults = p.driver.execute_script(LAYOUT_FAULTS)
            assert not faults, f"{view} view at {width} px: " + "; ".join(faults[:12])
        print(f"viewports {VIEWPORTS[0]}..{VIEWPORTS[-1]} px, {view} view: no horizontal scroll, "
              "no read-back over its control, all reachable")
    # Help without a mouse: the keyboard opens a setting's help line.
    set_viewport(p, 390, 900)
    help_line = p.find('[data-help="brightness-r"]')
    assert not help_line.is_displayed(), "brightness-r's help is open before it is asked for"
    p.find('[data-row="brightness-r"] .help-button').send_keys(Keys.ENTER)
    p.until(help_line.is_displayed, "brightness-r's help does not open from the keyboard")
    print(f"help: '{help_line.text}' opened from the keyboard")
    p.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def board_pid(server):
    """The simulated board the server started (its child C812A)."""
    for task in os.listdir(f"/proc/{server.pid}/task"):
        with open(f"/proc/{server.pid}/task/{task}/children") as f:
            for pid in f.read().split():
                with open(f"/proc/{pid}/cmdline", "rb") as c:
                    if b"C812A" in c.read():
                        return int(pid)
    raise AssertionError("the server runs no simulated board")


def check_lost_board(p, server):
    p.choose(1, 1)
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "-20", "brightness-r before the loss")
    os.kill(board_pid(server), signal.SIGKILL)
    p.until(lambda: p.find("#board-lost").is_displayed(), "the page never shows the board lost")
    p.wait_text("#connection", lambda t: t == "board lost", "badge of a lost board")
    assert not p.find("#status").is_displayed(), "the lost board's status is still shown"
    assert not p.find('[data-setting="brightness-r"]').is_enabled(), "controls stay live with the board lost"
    print("lost: " + p.text_of("#board-lost").splitlines()[0])
    # A page opened meanwhile says so too, instead of reading for good.
    p.open()
    p.until(lambda: p.find("#board-lost").is_displayed(), "a page opened with the board lost does not say so")
    p.wait_text("#front-channels", lambda t: "lost" in t, "the front view of a page opened with the board lost")
    p.view("settings")
    p.wait_text("#settings", lambda t: "lost" in t, "the settings of a page opened with the board lost")
    p.find("#reconnect").click()
    p.wait_text("#connection", lambda t: t == "connected", "badge after reconnecting")
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "0", "brightness-r of the new board")
    p.until(lambda: p.find('[data-setting="brightness-r"]').is_enabled(), "controls stay grey after reconnecting")
    p.until(lambda: p.find("#status").is_displayed(), "no status after reconnecting")
    print("reconnect: the new board read again, brightness-r 0, controls live")


def check_server_restart(p, ctl, server):
    """A new server (and board) on the same address: the page reads it all again."""
    p.choose(1, 1)
    p.type_into("brightness-r", "77")
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "77", "brightness-r before the restart")
    stop_panel(server)
    p.wait_text("#connection", lambda t: t == "no connection to the panel", "badge without a server")
    address = urllib.parse.urlsplit(p.url).netloc
    server, _ = start_panel(ctl, address)
    p.wait_text('[data-value="brightness-r"]', lambda t: t == "0", "brightness-r of the new server's board")
    p.wait_text("#connection", lambda t: t == "connected", "badge after the restart")
    print("restart: the page read the new board again (brightness-r 0), connected")
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ctl", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    for path, package in ((CHROMIUM, "chromium"), (DRIVER, "chromium-driver")):
        if not os.path.exists(path):
            print(f"panel browser test: needs {package} (scripts/setup.sh installs it)")
            return 1

    server, url = start_panel(args.ctl)
    profile = tempfile.mkdtemp(prefix="c812-chromium-")
    driver = None
    try:
        driver = browser(profile)
        driver.set_script_timeout(BOUND_S)
        p = Panel(driver, url)
        check_stream_limit(p)
        filled_ms = p.attribute("body", "data-ready")
        dom_ms = driver.execute_script(
            "return performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd;")
        print(f"page: DOM ready {dom_ms:.0f} ms, panel filled {filled_ms} ms after navigation")
        check_honest_controls(p)
        check_brightness(p)
        check_layout_in_two_windows(p)
        check_upload_and_refusal(p, args.table)
        check_presets(p)
        check_resets(p)
        check_colour(p)
        check_filter(p)
        check_front_view(p)
        check_hidden_tab(p)
        if args.screenshot:
            p.view("front")
            driver.execute_script("window.scrollTo(0, 0)")
            height = driver.execute_script("return document.documentElement.scrollHeight")
            driver.set_window_size(1600, min(max(height, 900), 2400))
            driver.save_screenshot(args.screenshot)
            print("screenshot: " + args.screenshot)
        check_format_menu(p)
        check_viewports(p)
        check_lost_board(p, server)
        server = check_server_restart(p, args.ctl, server)
        print("panel browser test: passed")
        return 0
    finally:
        if driver is not None:
            driver.quit()
        stop_panel(server)
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(PRESETS_HOME, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
