#!/usr/bin/env bash
# Makes docs/web-panel.png: builds the tool, runs the panel's browser test
# (headless Chromium against c812ctl --sim serve) and keeps its screenshot.
#
#   scripts/web-panel-screenshot.sh [FILE.png]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target c812ctl C812A
/usr/bin/python3 tests/web/panel_browser_test.py --ctl build/default/c812ctl \
    --table data/ORVANTA_SigModeTBL.csv --screenshot "${1:-docs/web-panel.png}"
