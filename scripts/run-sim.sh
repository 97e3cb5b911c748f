#!/usr/bin/env bash
# Builds C812A and starts it on the simulated board, talking on this terminal.
# Extra arguments go to the program (for example --fast-clock or --sim=board.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
echo "run-sim.sh: configuring and building C812A (the first time takes a few minutes)"
cmake --preset default
cmake --build --preset default --target C812A
home=build/default/home
mkdir -p "$home"
args=("$@")
has_sim=0
for a in "${args[@]}"; do [[ $a == --sim* ]] && has_sim=1; done
((has_sim)) || args=(--sim "${args[@]}")
cd build/default
exec ./C812A --home=home "${args[@]}"
