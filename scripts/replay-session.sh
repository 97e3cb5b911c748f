#!/usr/bin/env bash
# Replays a whole host session on the simulated board with the virtual clock,
# so that two builds can be compared by their traces byte for byte:
#   scripts/replay-session.sh C812A [SESSION [OUTDIR]]
# SESSION (default tests/e2e/sessions/house_session.txt): one line a host line;
# lines starting with '#' are dropped and '@dumps N' becomes N register-console
# bank dumps, which move the program's clock on. The run takes place in a
# scratch directory with the shipped mode table and the board file
# tests/e2e/sessions/house.board; OUTDIR (default: a new temporary directory)
# receives trace.txt (with --trace-waits) and out.txt. A C812A wrapped in a
# command (qemu-arm -L ...) is given as one word list in C812A_RUNNER.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "$1")"
session="$(realpath "${2:-$here/tests/e2e/sessions/house_session.txt}")"
out="${3:-$(mktemp -d)}"
mkdir -p "$out"
out="$(realpath "$out")"
run="$(mktemp -d)"
trap 'rm -rf "$run"' EXIT
mkdir "$run/home"
cp "$here/data/ORVANTA_SigModeTBL.csv" "$run/"
cp "$here/tests/e2e/sessions/house.board" "$run/"
awk '/^#/ { next } /^@dumps [0-9]+$/ { for (i = 0; i < $2; ++i) print "read C812A BANK23"; next } { print }' \
    "$session" > "$run/session.txt"
cd "$run"
status=0
# shellcheck disable=SC2086
${C812A_RUNNER:-} "$program" --sim=house.board --fast-clock --trace=trace.txt --trace-waits \
    --home=home < session.txt > out.txt || status=$?
mv trace.txt out.txt "$out/"
echo "$out (exit status $status)"
