#!/usr/bin/env bash
# Builds the examples against an installed tree as an application would: the
# default build installed into a temporary prefix, firmware_version.cpp
# compiled with pkg-config, the examples' CMake project with find_package,
# each run on the simulated board, and the Python example with the installed
# module. Then the API reference, whose warnings fail. Reuses build/default.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default
cmake --build --preset default

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build/default --prefix "$prefix" >/dev/null
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=$prefix/lib/$triplet
board=$PWD/build/default/C812A
version=$(build/default/c812ctl --version)
version=${version#c812ctl }
fail() {
    echo "check-install.sh: $*" >&2
    exit 1
}
for f in include/c812/host.h include/c812/board.h include/c812/error.h include/c812/version.h \
    "lib/$triplet/libc812host.so.${version%%.*}" "lib/$triplet/pkgconfig/c812host.pc" \
    "lib/$triplet/cmake/C812Host/C812HostConfig.cmake"; do
    [ -e "$prefix/$f" ] || fail "the installed tree lacks $f"
done

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046 # pkg-config's words are separate arguments
g++ -std=c++20 -Wall -Wextra -Werror examples/firmware_version.cpp \
    $(pkg-config --cflags --libs c812host) -o "$prefix/firmware_version"
answer=$(LD_LIBRARY_PATH=$libdir "$prefix/firmware_version" "$board")
[ "$answer" = "$version" ] || fail "firmware_version (pkg-config) printed '$answer'"

cmake -S examples -B "$prefix/examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$prefix/examples" >"$prefix/build.log" ||
    { cat "$prefix/build.log" >&2; fail "the examples did not build against the installed tree"; }
answer=$("$prefix/examples/firmware_version" "$board")
[ "$answer" = "$version" ] || fail "firmware_version (CMake) printed '$answer'"
answer=$("$prefix/examples/board_status" --sim "$board")
grep -qx 'brightness-r on channel 1: -10' <<<"$answer" ||
    fail "board_status (CMake) did not read back the setting: $answer"

python=$(/usr/bin/python3 -c 'import sys; print("python%d.%d" % sys.version_info[:2])')
answer=$(PYTHONPATH=$prefix/lib/$python/dist-packages LD_LIBRARY_PATH=$libdir \
    /usr/bin/python3 examples/board_status.py --sim "$board" data/ORVANTA_SigModeTBL.csv)
grep -qx 'brightness-r on channel 1: -10' <<<"$answer" ||
    fail "board_status.py did not read back the setting: $answer"

cmake --build --preset default --target c812host_doc
echo "check-install.sh: the installed library builds and runs the examples"
