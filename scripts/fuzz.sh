#!/usr/bin/env bash
# Builds the fuzz harnesses (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60), starting
# from its seed corpus in tests/fuzz/corpus. Prints executions, coverage and
# findings per harness. A finding is minimised and copied into the harness's
# corpus (its replay test then fails until the fault is fixed, and stays as
# the regression test); the script then exits with status 1.
#
#   scripts/fuzz.sh [SECONDS] [HARNESS...]
#
# FUZZ_PARALLEL=N runs up to N harnesses at once (default 1).
# FUZZ_WORK=DIR keeps the inputs each run adds in DIR/HARNESS (default: a
# scratch directory, removed at the end, so every run starts fresh).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

harnesses=("$@")
if ((${#harnesses[@]} == 0)); then
    for source in tests/fuzz/*_fuzz.cpp; do
        harnesses+=("$(basename "$source" _fuzz.cpp)")
    done
fi

work=${FUZZ_WORK:-}
scratch=""
if [ -z "$work" ]; then
    scratch=$(mktemp -d)
    work=$scratch
fi
trap '[ -z "$scratch" ] || rm -rf "$scratch"' EXIT

# Absolute paths: the harnesses work in a scratch directory of their own.
root=$PWD
bin=$root/build/fuzz/tests/fuzz
out=$root/build/fuzz/runs
mkdir -p "$out"

# Runs one harness; its summary line goes to $out/NAME.summary, the names of
# its minimised findings to $out/NAME.findings.
run_one() {
    local name=$1
    local corpus=$root/tests/fuzz/corpus/$name
    local findings=$root/build/fuzz/findings/$name
    local log=$out/$name.log
    local dict=$root/tests/fuzz/dict/$name.dict
    rm -rf "$findings"
    mkdir -p "$work/$name" "$findings"
    local args=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len=4096
                -print_final_stats=1 -artifact_prefix="$findings/")
    [ ! -f "$dict" ] || args+=(-dict="$dict")
    local status=0
    "$bin/fuzz_$name" "${args[@]}" "$work/$name" "$corpus" >"$log" 2>&1 || status=$?
    local execs rate cov ft
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    : >"$out/$name.findings"
    local artifact minimised count=0
    for artifact in "$findings"/*; do
        [ -f "$artifact" ] || continue
        count=$((count + 1))
        minimised="$corpus/finding-$(basename "$artifact" | cut -d- -f2- | cut -c1-12)"
        # A timeout is kept as found: each minimising step would wait it out.
        case $(basename "$artifact") in
        timeout-*) ;;
        *) "$bin/fuzz_$name" -minimize_crash=1 -runs=20000 -timeout=60 \
               -exact_artifact_path="$minimised" "$artifact" >"$log.minimise" 2>&1 || true ;;
        esac
        [ -f "$minimised" ] || cp "$artifact" "$minimised"
        echo "  $name: $(basename "$artifact") minimised into $minimised (log $log)" \
            >>"$out/$name.findings"
    done
    if ((status != 0 && count == 0)); then
        count=1
        echo "  $name: exit status $status without an artifact, see $log" >>"$out/$name.findings"
    fi
    printf '%-18s %12s %8s %8s %8s %s\n' "$name" "${execs:-?}" "${rate:-?}" "${cov:-?}" \
        "${ft:-?}" "$count" >"$out/$name.summary"
}

parallel=${FUZZ_PARALLEL:-1}
for name in "${harnesses[@]}"; do
    while (($(jobs -rp | wc -l) >= parallel)); do
        wait -n || true
    done
    run_one "$name" &
done
wait

printf '%-18s %12s %8s %8s %8s %s\n' harness executions exec/s cov features findings
total=0
for name in "${harnesses[@]}"; do
    cat "$out/$name.summary"
    total=$((total + $(awk '{print $6}' "$out/$name.summary")))
done
for name in "${harnesses[@]}"; do
    cat "$out/$name.findings"
done
((total == 0))
