#!/usr/bin/env bash
# Installs, when missing, every Debian package that building, the tests, the
# scripts and the commands in the README and docs/ use. Extra arguments name
# further packages.
set -euo pipefail
packages=(
    # build
    cmake ninja-build g++
    # libraries of the tests, the benchmarks and the host tool
    libgtest-dev libgmock-dev libbenchmark-dev libstb-dev libcli11-dev nlohmann-json3-dev
    # tools the end-to-end tests run: Pillow reads the pictures, socat pairs terminals
    python3 python3-pil socat
    # the preset file's schema check (tests/host/preset_schema_test.py)
    python3-jsonschema
    # documented commands: docs/performance.md (hyperfine, valgrind), docs/upload.md (python3-serial)
    hyperfine valgrind python3-serial
    # the armhf cross build and its tests under qemu-arm (README)
    g++-arm-linux-gnueabihf qemu-user
    # the control panel (c812ctl serve) and its test in headless Chromium
    # (its server is on Boost.Asio and Boost.Beast; its tests' client is cpp-httplib)
    libboost-dev libcpp-httplib-dev pkg-config
    chromium chromium-driver python3-selenium
    # the fuzz harnesses (scripts/fuzz.sh): the fuzz preset's clang++-14 and
    # the libFuzzer and sanitizer runtimes of that same version
    clang-14 libclang-rt-14-dev
    # the formatting check of CI (scripts/check-format.sh): one fixed version
    clang-format-14
    # manual pages: the tests format them with groff, man -l shows them
    groff-base man-db
    # the packages and their checks (scripts/package.sh); dpkg-gensymbols
    # (dpkg-dev) and nm (binutils) check the host library's exported names
    dpkg-dev lintian file binutils
    # the host library's Python module and its tests, its API reference
    pybind11-dev python3-dev python3-pytest doxygen
    "$@"
)
missing=()
for p in "${packages[@]}"; do
    # A removed package can leave its configuration behind; only "installed" counts.
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
