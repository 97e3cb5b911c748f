#!/usr/bin/env bash
# Makes the packages in build/packages/ and checks what they hold:
#   c812ctl_VERSION_ARCH.deb    the host tool with its manual page, bash
#                               completion and documents (default build)
#   libc812host1_VERSION_ARCH.deb     the host library's shared library
#   libc812host-dev_VERSION_ARCH.deb  its headers, c812host.pc, the CMake
#                                     package C812Host and the examples
#   python3-c812_VERSION_ARCH.deb     the Python module c812
#                               lintian must report no error or warning on
#                               any of the four
#   c812a-VERSION-armhf.tar.gz  the board bundle: C812A for the board, the
#                               mode table, C812A(1), a README (armhf build);
#                               its C812A must answer --version under qemu-arm
#                               and the README name the libraries and symbol
#                               versions it needs
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
out=build/packages
mkdir -p "$out"
rm -f "$out"/c812ctl_*.deb "$out"/libc812host*.deb "$out"/python3-c812_*.deb \
    "$out"/c812a-*-armhf.tar.gz

cmake --preset default
cmake --build --preset default
cpack --config build/default/CPackConfig.cmake -B "$out"
cmake --preset armhf
cmake --build --preset armhf
cpack --config build/armhf/CPackConfig.cmake -B "$out"

version=$(build/default/c812ctl --version)
version=${version#c812ctl }
arch=$(dpkg --print-architecture)
deb=$out/c812ctl_${version}_$arch.deb
bundle=$out/c812a-${version}-armhf.tar.gz
fail() {
    echo "package.sh: $*" >&2
    exit 1
}

# Each package with the files that make it what it is.
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
major=${version%%.*}
check_deb() {
    local package=$1
    shift
    local file=$out/${package}_${version}_$arch.deb listing
    listing=$(dpkg-deb -c "$file")
    for f in "$@" usr/share/doc/$package/copyright usr/share/doc/$package/changelog.gz; do
        grep -q " \./$f\( -> .*\)\?\$" <<<"$listing" || fail "$file lacks /$f"
    done
    lintian --fail-on error,warning "$file"
    # Built with the hardening flags: lintian reports none of its hardening tags.
    if lintian -I --tags hardening-no-relro,hardening-no-bindnow,hardening-no-fortify-functions \
        "$file" | grep .; then
        fail "$file lacks hardening flags"
    fi
}
check_deb c812ctl usr/bin/c812ctl usr/share/man/man1/c812ctl.1.gz \
    usr/share/bash-completion/completions/c812ctl \
    usr/share/doc/c812ctl/README.md usr/share/doc/c812ctl/docs/host-tool.md
check_deb "libc812host$major" "usr/lib/$triplet/libc812host.so.$major" \
    "usr/lib/$triplet/libc812host.so.$version"
dpkg-deb -I "$out/libc812host${major}_${version}_$arch.deb" symbols >/dev/null ||
    fail "libc812host$major carries no symbols file"
check_deb libc812host-dev usr/include/c812/host.h usr/include/c812/board.h \
    usr/include/c812/version.h "usr/lib/$triplet/libc812host.so" \
    "usr/lib/$triplet/pkgconfig/c812host.pc" "usr/lib/$triplet/cmake/C812Host/C812HostConfig.cmake" \
    usr/share/doc/libc812host-dev/host-library.md \
    usr/share/doc/libc812host-dev/examples/CMakeLists.txt
check_deb python3-c812 \
    "usr/lib/python3/dist-packages/c812$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')"

listing=$(tar -tzf "$bundle")
top=c812a-${version}-armhf
for f in C812A ORVANTA_SigModeTBL.csv C812A.1 README; do
    grep -qx "$top/$f" <<<"$listing" || fail "$bundle lacks $top/$f"
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tar -xzf "$bundle" -C "$scratch"
file -b "$scratch/$top/C812A" | grep -q '^ELF 32-bit LSB .*executable, ARM, EABI5' ||
    fail "$top/C812A is no 32-bit ARM executable: $(file -b "$scratch/$top/C812A")"
answer=$(qemu-arm -L /usr/arm-linux-gnueabihf "$scratch/$top/C812A" --version)
[ "$answer" = "C812A $version" ] || fail "$top/C812A --version says '$answer'"
# The README names what its C812A needs of the board: every NEEDED library
# and the newest GLIBC and GLIBCXX symbol versions.
readelf=arm-linux-gnueabihf-readelf
for lib in $($readelf -d "$scratch/$top/C812A" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    grep -qF "\`$lib\`" "$scratch/$top/README" || fail "$top/README does not name $lib"
done
for family in GLIBC GLIBCXX; do
    newest=$($readelf -V "$scratch/$top/C812A" | grep -o "Name: ${family}_[0-9.]*" |
        sed 's/Name: //' | sort -V | tail -1)
    grep -qF "\`$newest\`" "$scratch/$top/README" || fail "$top/README does not name $newest"
done

echo "package.sh: the packages in $out and $bundle made and checked"
