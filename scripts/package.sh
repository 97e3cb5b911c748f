#!/usr/bin/env bash
# Makes the packages in build/packages/ and checks what they hold:
#   c812ctl_VERSION_ARCH.deb    the host tool with its manual page, bash
#                               completion and documents (default build);
#                               lintian must report no error
#   c812a-VERSION-armhf.tar.gz  the board bundle: C812A for the board, the
#                               mode table, C812A(1), a README (armhf build);
#                               its C812A must answer --version under qemu-arm
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
out=build/packages
mkdir -p "$out"
rm -f "$out"/c812ctl_*.deb "$out"/c812a-*-armhf.tar.gz

cmake --preset default
cmake --build --preset default
cpack --config build/default/CPackConfig.cmake -B "$out"
cmake --preset armhf
cmake --build --preset armhf
cpack --config build/armhf/CPackConfig.cmake -B "$out"

version=$(build/default/c812ctl --version)
version=${version#c812ctl }
deb=$out/c812ctl_${version}_$(dpkg --print-architecture).deb
bundle=$out/c812a-${version}-armhf.tar.gz
fail() {
    echo "package.sh: $*" >&2
    exit 1
}

listing=$(dpkg-deb -c "$deb")
for f in usr/bin/c812ctl usr/share/man/man1/c812ctl.1.gz \
    usr/share/bash-completion/completions/c812ctl usr/share/doc/c812ctl/copyright \
    usr/share/doc/c812ctl/README.md usr/share/doc/c812ctl/docs/host-tool.md; do
    grep -q " \./$f\$" <<<"$listing" || fail "$deb lacks /$f"
done
lintian --fail-on error "$deb"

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

echo "package.sh: $deb and $bundle made and checked"
