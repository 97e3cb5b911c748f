#!/usr/bin/env bash
# Fails, naming each file, when a C++ file of the repository does not follow
# the committed .clang-format. One fixed version of clang-format judges, so
# that another release's opinions cannot fail or pass CI.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang-format-14
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror
echo "check-format: every C++ file follows .clang-format"
