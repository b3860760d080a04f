#!/usr/bin/env bash
# Builds the Debian packages with CPack and checks them as Debian would: four packages split as
# the platform does (library, -dev, tools, GUI), their files, control fields and permissions;
# each unpacked into a clean root and used from there (pkg-config and the CMake package with only
# libzq312-dev and libzq312-1, the tools with only the library); lintian without errors.  Also
# that a plain configure builds optimised code.
# Usage: debian_packages_test.sh <build-dir> <source-dir>
set -euo pipefail
build="$1"; src="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
version="$(sed -n 's/^zq312 (\([^)]*\)).*/\1/p' "$src/packaging/debian/changelog" | head -n 1)"

# A umask that would leave directories closed to others: the packages must not care.
(umask 077 && cpack --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) \
  || { cat "$scratch/cpack.log"; exit 1; }
packages="libzq312-1 libzq312-dev zq312-tools orvane"
[ "$(find "$scratch/pkg" -maxdepth 1 -name '*.deb' | wc -l)" = 4 ] \
  || { echo "expected four packages:"; ls "$scratch/pkg"; exit 1; }
deb() { find "$scratch/pkg" -maxdepth 1 -name "$1_${version}_*.deb" | head -n 1; }
for p in $packages; do [ -n "$(deb "$p")" ] || { echo "no package $p $version"; ls "$scratch/pkg"; exit 1; }; done

# --- contents: each package holds its own files and only those
contents() { dpkg-deb -c "$(deb "$1")" | awk '{print $6}' | sed 's|^\./||; s|/$||'; }
expect_file() { contents "$1" | grep -qE "$2" || fail "$1 lacks $2"; }
only_files() { # package, regular expression every file (not directory) must match
  local extra
  extra="$(dpkg-deb -c "$(deb "$1")" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | grep -vE "$2" || true)"
  [ -z "$extra" ] || fail "$1 holds files that belong elsewhere: $extra"
}
doc='^usr/share/doc/%s/(copyright|changelog\.Debian\.gz)$'
for p in $packages; do
  expect_file "$p" "^usr/share/doc/$p/copyright$"
  expect_file "$p" "^usr/share/doc/$p/changelog\.Debian\.gz$"
  # Directories 0755, files not writable by others, everything owned by root.
  dpkg-deb -c "$(deb "$p")" | awk -v p="$p" '
    $1 ~ /^d/ && $1 != "drwxr-xr-x" {print "FAIL: " p ": directory " $6 " is " $1; bad = 1}
    $1 !~ /^[dl]/ && (substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w") {print "FAIL: " p ": " $6 " is " $1; bad = 1}
    $2 != "root/root" {print "FAIL: " p ": " $6 " belongs to " $2; bad = 1}
    END {exit bad}' || failures=$((failures + 1))
done
expect_file libzq312-1 '^usr/lib/([^/]+/)?libzq312\.so\.1\.0\.0$'
expect_file libzq312-1 '^usr/lib/([^/]+/)?libzq312\.so\.1$'
only_files libzq312-1 "^usr/lib/([^/]+/)?libzq312\.so\.1(\.0\.0)?$|$(printf "$doc" libzq312-1)"
expect_file libzq312-dev '^usr/include/zq312\.h$'
expect_file libzq312-dev '^usr/lib/([^/]+/)?libzq312\.so$'
expect_file libzq312-dev '/pkgconfig/zq312\.pc$'
expect_file libzq312-dev '/cmake/zq312/zq312Config\.cmake$'
only_files libzq312-dev "^usr/include/zq312\.h$|^usr/lib/([^/]+/)?(libzq312\.so|pkgconfig/zq312\.pc|cmake/zq312/.*)$|$(printf "$doc" libzq312-dev)"
expect_file zq312-tools '^usr/bin/zq312ctl$'
expect_file zq312-tools '^usr/bin/zq312-virtual$'
expect_file zq312-tools '^usr/share/man/man1/zq312ctl\.1\.gz$'
expect_file zq312-tools '^usr/share/man/man1/zq312-virtual\.1\.gz$'
expect_file zq312-tools '^(usr/)?lib/udev/rules\.d/70-zq312\.rules$'
expect_file orvane '^usr/bin/orvane$'
expect_file orvane '^usr/share/applications/orvane\.desktop$'
expect_file orvane '^usr/share/icons/hicolor/scalable/apps/orvane\.svg$'
expect_file orvane '^usr/share/man/man1/orvane\.1\.gz$'
contents zq312-tools | grep -E '\.1$' && fail "uncompressed manual page"

# --- control fields: dependencies, shlibs, symbols, the ldconfig trigger
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
for p in libzq312-dev zq312-tools orvane; do
  field "$p" Depends | grep -qF "libzq312-1 (= $version)" || fail "$p does not depend on libzq312-1 (= $version)"
done
for p in libzq312-1 libzq312-dev zq312-tools; do
  field "$p" Depends | grep -qi 'qt' && fail "$p depends on Qt: $(field "$p" Depends)"
done
field orvane Depends | grep -q 'libqt6widgets6' || fail "orvane does not depend on Qt: $(field orvane Depends)"
field libzq312-1 Depends | grep -q 'libusb-1.0-0' || fail "libzq312-1 lacks its libusb dependency"
control() { dpkg-deb --ctrl-tarfile "$(deb "$1")" | tar -x -O "./$2" 2>/dev/null; }
control libzq312-1 shlibs | grep -qx "libzq312 1 libzq312-1 (>= $version)" || fail "shlibs: $(control libzq312-1 shlibs)"
control libzq312-1 triggers | grep -qx 'activate-noawait ldconfig' || fail "no ldconfig trigger"
dpkg-deb -x "$(deb libzq312-1)" "$scratch/lib-only"
lib="$(find "$scratch/lib-only" -name 'libzq312.so.1.0.0')"
[ -n "$lib" ] || fail "library not in libzq312-1"
file "$lib" | grep -q 'stripped' && ! file "$lib" | grep -q 'not stripped' || fail "library is not stripped"
# The symbols file lists exactly what the packaged library exports.
listed="$(control libzq312-1 symbols | awk 'NR > 1 {print $1}' | sort)"
exported="$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@@/@/; s/^\(ZQ312_1\)$/\1@\1/' | sort)"
[ "$listed" = "$exported" ] || { fail "symbols file and library differ"; diff <(echo "$listed") <(echo "$exported") || true; }

# --- a clean root with only the library and its development package: pkg-config and CMake
dev="$scratch/dev-root"
dpkg-deb -x "$(deb libzq312-1)" "$dev"
dpkg-deb -x "$(deb libzq312-dev)" "$dev"
pcdir="$(dirname "$(find "$dev" -name zq312.pc)")"
libdir="$(dirname "$(find "$dev" -name libzq312.so.1)")"
# PKG_CONFIG_LIBDIR: no other .pc file of this machine takes part.
flags="$(PKG_CONFIG_LIBDIR="$pcdir" pkg-config --cflags --libs zq312)" || fail "pkg-config zq312 failed in the clean root"
include="$(echo "$flags" | sed -n 's/.*-I\([^ ]*\).*/\1/p')"
[ "$(realpath "$include")" = "$(realpath "$dev/usr/include")" ] || fail "pkg-config flags do not point into the root: $flags"
cc -o "$scratch/list_pc" "$src/examples/list_devices.c" $flags || fail "cannot build with the pkg-config flags"
cmake -S "$src/examples" -B "$scratch/ex" -G Ninja -DCMAKE_PREFIX_PATH="$dev/usr" >"$scratch/ex.log" 2>&1 \
  && cmake --build "$scratch/ex" >>"$scratch/ex.log" 2>&1 || { cat "$scratch/ex.log"; fail "find_package(zq312) failed"; }
for program in "$scratch/list_pc" "$scratch/ex/list_devices"; do
  out="$(LD_LIBRARY_PATH="$libdir" "$build/testing/zq312-virtual" --chips 2 -- "$program" 2>&1)" || true
  echo "$out" | grep -q '^2 device(s)' || fail "$program built against the packages: $out"
done

# --- the tools from their package, with the packaged library
tools="$scratch/tools-root"
dpkg-deb -x "$(deb libzq312-1)" "$tools"
dpkg-deb -x "$(deb zq312-tools)" "$tools"
tlib="$(dirname "$(find "$tools" -name libzq312.so.1)")"
LD_LIBRARY_PATH="$tlib" "$tools/usr/bin/zq312ctl" --version | grep -q "^libzq312 .*($tlib/" \
  || fail "packaged zq312ctl does not run on the packaged library: $(LD_LIBRARY_PATH="$tlib" "$tools/usr/bin/zq312ctl" --version)"
out="$(LD_LIBRARY_PATH="$tlib" "$tools/usr/bin/zq312-virtual" --chips 2 -- "$tools/usr/bin/zq312ctl" list 2>&1)" || true
echo "$out" | grep -q '^2 ZQ312 chips' || fail "packaged zq312ctl list: $out"
page="$(zcat "$tools/usr/share/man/man1/zq312ctl.1.gz")"
for text in '.SH "EXIT STATUS"' '.SH COMMANDS' 'list:' 'info:' 'read:' 'write:' 'diff:' 'gpio get:' 'gpio set:' \
            'mem read:' 'mem write:' 'mem crc:' 'loopback:' 'stream:' 'watch:' '130'; do
  echo "$page" | grep -qF -- "$text" || fail "zq312ctl(1) lacks $text"
done
rule="$(find "$tools" -name 70-zq312.rules)"
grep -q 'ATTR{idVendor}=="1209"' "$rule" && grep -q 'ATTR{idProduct}=="3124"' "$rule" \
  || fail "the udev rule does not match the project's ids"
grep -v '^#' "$rule" | grep -q 'bDeviceClass' && fail "the udev rule matches any vendor's device class"
grep -v '^#' "$rule" | grep -qE 'MODE="?0?66[0-7]?6|MODE="0?777' && fail "the udev rule makes the node world-writable"
gui="$scratch/gui-root"
dpkg-deb -x "$(deb orvane)" "$gui"
icon="$(sed -n 's/^Icon=//p' "$gui/usr/share/applications/orvane.desktop")"
[ -n "$icon" ] && [ -e "$gui/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry has no icon"

# --- lintian: no errors
lintian --tag-display-limit 0 "$scratch"/pkg/*.deb >"$scratch/lintian.log" 2>&1 || true
if grep -q '^E: ' "$scratch/lintian.log"; then
  fail "lintian reports errors"; grep '^E: ' "$scratch/lintian.log"
fi
grep -E '^[EW]: ' "$scratch/lintian.log" || true

# --- a configure without a build type builds optimised code
cmake -S "$src" -B "$scratch/fresh" -G Ninja -DZQ_BUILD_CONFIGURATOR=OFF -DZQ_BUILD_BENCH=OFF >"$scratch/fresh.log" 2>&1 \
  || { cat "$scratch/fresh.log"; fail "plain configure failed"; }
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$scratch/fresh/CMakeCache.txt" || fail "default build type is not Release"

if [ "$failures" != 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "Debian packages passed"
