#!/usr/bin/env bash
# The shared library's exported names against the committed list
# (dpkg-gensymbols' format): fails when a listed name disappeared or a new
# one is not listed while the SONAME is the list's, and when the library
# exports a name outside c812::host. A library with a higher SONAME starts a
# new list, written by the target c812host_symbols.
#   abi_check.sh LIBRARY SYMBOLS_LIST VERSION
set -euo pipefail
library=$(realpath "$1") list=$(realpath "$2") version=$3

outside=$(nm -D --defined-only -C "$library" | cut -d' ' -f3- |
    grep -Ev '^((typeinfo|typeinfo name|vtable) for )?c812::host::|^C812HOST_[0-9]+$' || true)
if [ -n "$outside" ]; then
    echo "abi_check: $library exports names outside c812::host:" >&2
    echo "$outside" >&2
    exit 1
fi

soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
listed=$(awk 'NR == 1 { print $1 }' "$list")
if [ "$soname" != "$listed" ]; then
    if [ "${soname##*.so.}" -gt "${listed##*.so.}" ]; then
        echo "abi_check: $soname is a new major version; the list is for $listed:" \
            "write it anew with the target c812host_symbols"
        exit 0
    fi
    echo "abi_check: $library is $soname, but the list is for $listed" >&2
    exit 1
fi

package=$(awk 'NR == 1 { print $2 }' "$list")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# -c3: a lost name, library or a new name fails; the diff names each. Run
# as a later version, since dpkg-gensymbols forgives the loss of a name
# that came with the version it is told.
if ! (cd "$scratch" && dpkg-gensymbols -c3 -v"$version+abi-check" -p"$package" -e"$library" \
    -I"$list" -O"$scratch/symbols") >"$scratch/diff" 2>&1; then
    echo "abi_check: $library's names differ from $list (- lost, + new):" >&2
    cat "$scratch/diff" >&2
    echo "abi_check: a lost name needs a new major version; a new one goes into the list" \
        "(the target c812host_symbols writes it)" >&2
    exit 1
fi
echo "abi_check: $soname exports exactly the names of $list"
