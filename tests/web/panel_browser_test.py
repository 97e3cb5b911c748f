#!/usr/bin/python3
"""The panel in a real browser: headless Chromium drives the page of
`c812ctl --sim serve` as an operator would and checks what it shows.

    panel_browser_test.py --ctl build/default/c812ctl --table data/ORVANTA_SigModeTBL.csv
                          [--screenshot FILE.png]

Sets brightness-r of channel 1 with its control and sees -10 read back and
output 1's picture change, selects a layout, uploads a mode table and sees
the progress reach 100 % and the verdict, sees a refused value's error, and
sees a tab hidden by another give its event stream up and catch up when it is
shown again.
Every wait is for something the page shows, bounded so that a broken page
fails instead of hanging.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    from selenium import webdriver
    from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    print("panel browser test: needs python3-selenium (scripts/setup.sh installs it)")
    sys.exit(1)

CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"
# Bound of every wait: far above what the page needs, so a slow machine passes,
# and below the default test preset's timeout (120 s), so a broken page fails
# with its message instead of being killed by ctest.
BOUND_S = 100


def start_panel(ctl):
    """c812ctl --sim serve on a free port; returns the process and the URL it printed."""
    proc = subprocess.Popen([ctl, "--sim", "serve", "--http", "127.0.0.1:0"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for line in proc.stdout:
        m = re.search(r"the panel is at (http://\S+)", line)
        if m:
            return proc, m.group(1)
    raise SystemExit("panel browser test: c812ctl serve printed no address")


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

    proc, url = start_panel(args.ctl)
    profile = tempfile.mkdtemp(prefix="c812-chromium-")
    driver = None
    try:
        driver = browser(profile)
        driver.set_script_timeout(BOUND_S)
        wait = WebDriverWait(driver, BOUND_S)
        driver.get(url)
        filled_ms = wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
        dom_ms = driver.execute_script(
            "return performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd;")
        print(f"page: DOM ready {dom_ms:.0f} ms, panel filled {filled_ms} ms after navigation")

        def text_of(css):
            # The page redraws the status as it refreshes it.
            try:
                return driver.find_element(By.CSS_SELECTOR, css).text
            except StaleElementReferenceException:
                return ""

        def wait_text(css, want, what):
            try:
                wait.until(lambda d: want(text_of(css)))
            except TimeoutException:
                raise AssertionError(f"{what}: the page shows '{text_of(css)}'")

        # Channel 1, then brightness-r with its number control.
        Select(driver.find_element(By.ID, "channel-select")).select_by_value("1")
        wait.until(lambda d: d.find_element(By.TAG_NAME, "body")
                   .get_attribute("data-settings-for") == "1/1")
        before = driver.execute_script(PICTURE_DIGEST, "output-1")
        assert before.startswith("1920x1080:"), f"output 1 shows no 1920x1080 picture ({before})"
        control = driver.find_element(By.CSS_SELECTOR, 'input[type=number][data-setting="brightness-r"]')
        control.clear()
        control.send_keys("-10", Keys.TAB)
        wait_text('[data-value="brightness-r"]', lambda t: t == "-10", "brightness-r read-back")
        try:
            wait.until(lambda d: d.execute_script(PICTURE_DIGEST, "output-1") not in ("", before))
        except TimeoutException:
            raise AssertionError("output 1's picture did not change after brightness-r = -10")
        print("brightness-r: -10 read back, output 1's picture changed")

        layout = Select(driver.find_element(By.CSS_SELECTOR, 'select[data-setting="layout"]'))
        layout.select_by_value("sbs")
        wait_text('[data-value="layout"]', lambda t: t == "sbs", "layout read-back")
        wait_text('[data-status="layout"]', lambda t: t == "sbs", "status layout")
        print("layout: sbs read back and in the status")

        Select(driver.find_element(By.ID, "upload-kind")).select_by_value("table")
        driver.find_element(By.ID, "upload-file").send_keys(os.path.abspath(args.table))
        driver.find_element(By.ID, "upload-start").click()
        wait_text("#upload-percent", lambda t: t == "100 %", "upload progress")
        wait_text("#upload-verdict", lambda t: "installed" in t, "upload verdict")
        print("upload: " + text_of("#upload-verdict"))

        control = driver.find_element(By.CSS_SELECTOR, 'input[type=number][data-setting="brightness-r"]')
        control.clear()
        control.send_keys("99999", Keys.TAB)
        wait_text('[data-error="brightness-r"]', lambda t: "-2048..2047" in t, "refused value's error")
        wait_text('[data-value="brightness-r"]', lambda t: t == "-10", "brightness-r after the refusal")
        print("refused: " + text_of('[data-error="brightness-r"]'))

        # A second tab hides the first, which gives its stream up; a change
        # made meanwhile reaches the first tab through its new stream.
        first = driver.current_window_handle
        wait.until(lambda d: text_of("#connection") == "connected")
        opened = driver.find_element(By.ID, "connection").get_attribute("data-opened")
        driver.switch_to.new_window("tab")
        driver.get(url)
        # Until the page is filled its own first load may draw the settings
        # again, after a channel chosen meanwhile.
        wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
        Select(driver.find_element(By.ID, "channel-select")).select_by_value("1")
        wait.until(lambda d: d.find_element(By.TAG_NAME, "body")
                   .get_attribute("data-settings-for") == "1/1")
        control = driver.find_element(By.CSS_SELECTOR, 'input[type=number][data-setting="brightness-r"]')
        control.clear()
        control.send_keys("-20", Keys.TAB)
        wait_text('[data-value="brightness-r"]', lambda t: t == "-20", "brightness-r in the second tab")
        driver.close()
        driver.switch_to.window(first)
        try:
            wait.until(lambda d: d.find_element(By.ID, "connection").get_attribute("data-opened")
                       == str(int(opened) + 1))
        except TimeoutException:
            raise AssertionError("the first tab did not open a new stream when shown again")
        wait_text('[data-value="brightness-r"]', lambda t: t == "-20", "brightness-r in the first tab")
        wait_text("#connection", lambda t: t == "connected", "the first tab's stream")
        print("tabs: a hidden tab closed its stream; shown again, it caught up with -20")

        if args.screenshot:
            driver.execute_script("window.scrollTo(0, 0)")
            height = driver.execute_script("return document.documentElement.scrollHeight")
            driver.set_window_size(1600, min(max(height, 900), 2400))
            driver.save_screenshot(args.screenshot)
            print("screenshot: " + args.screenshot)
        print("panel browser test: passed")
        return 0
    finally:
        if driver is not None:
            driver.quit()
        proc.terminate()
        proc.wait(timeout=BOUND_S)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
