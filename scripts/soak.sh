#!/usr/bin/env bash
# The soak under AddressSanitizer and UndefinedBehaviorSanitizer: FRAMES
# random valid host frames (default 200000) into the whole program on the
# simulated board while its inputs change; prints the replies and memory
# figures and fails when a query went unanswered or memory grew.
#
#   scripts/soak.sh [FRAMES] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --target c812_soak
build/sanitize/tests/soak/c812_soak "${1:-200000}" "${2:-1}"
