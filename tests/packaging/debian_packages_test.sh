#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages with CPack and checks them as Debian would: five packages split as
# the platform does (library, -dev, tools, GUI, Python module), their files, control fields and
# permissions; each unpacked into a clean root and used from there (pkg-config and the CMake
# package with only libzq312-dev and libzq312-1, the tools and the Python module with only the
# library); lintian without errors.  Also that a plain configure builds optimised code.
# Usage: debian_packages_test.sh <build-dir> <source-dir> <python3>
set -euo pipefail
build="$1"; src="$2"; python="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
version="$(sed -n 's/^zq312 (\([^)]*\)).*/\1/p' "$src/packaging/debian/changelog" | head -n 1)"

# A umask that would leave directories closed to others: the packages must not care.
(umask 077 && cpack --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) \
  || { cat "$scratch/cpack.log"; exit 1; }
packages="libzq312-1 libzq312-dev zq312-tools orvane python3-zq312"
[ "$(find "$scratch/pkg" -maxdepth 1 -name '*.deb' | wc -l)" = 5 ] \
  || { echo "expected five packages:"; ls "$scratch/pkg"; exit 1; }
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
    $1 !~ /^[dl]/ && $6 ~ /\.so(\.[0-9.]+)?$/ && $1 ~ /x/ {print "FAIL: " p ": shared object " $6 " is " $1; bad = 1}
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
site='usr/lib/python3/dist-packages'
for f in __init__.py device.py fifo.py events.py record.py libzq312_python.so; do
  expect_file python3-zq312 "^$site/zq312/${f//./\\.}$"
done
expect_file python3-zq312 '^usr/share/doc/python3-zq312/python\.md$'
expect_file python3-zq312 '^usr/share/doc/python3-zq312/examples/fifo_loopback\.py$'
# Neither compiled Python, nor tests, nor the library or tools of the other packages.
only_files python3-zq312 "^$site/zq312/([a-z_]+\.py|libzq312_python\.so)$|^usr/share/doc/python3-zq312/(python\.md|examples/fifo_loopback\.py)$|$(printf "$doc" python3-zq312)"
for p in libzq312-1 libzq312-dev zq312-tools orvane; do
  contents "$p" | grep -E 'python' && fail "$p holds Python files"
done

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
controls() { dpkg-deb --ctrl-tarfile "$(deb "$1")" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' '; }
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

# The Python module: native helper, so built for this architecture, with its system libraries
# from dpkg-shlibdeps; it loads libzq312.so.1 at run time, so it depends on that package too.
[ "$(field python3-zq312 Architecture)" = "$(dpkg --print-architecture)" ] \
  || fail "python3-zq312 architecture: $(field python3-zq312 Architecture)"
[ "$(field python3-zq312 Section)" = python ] || fail "python3-zq312 section: $(field python3-zq312 Section)"
for d in 'python3 (>= 3.11)' "libzq312-1 (= $version)" libc6 libstdc++6; do
  field python3-zq312 Depends | grep -qF "$d" || fail "python3-zq312 Depends lacks $d: $(field python3-zq312 Depends)"
done
field python3-zq312 Depends | grep -qi 'qt' && fail "python3-zq312 depends on Qt: $(field python3-zq312 Depends)"
field python3-zq312 Recommends | grep -q 'python3-numpy' || fail "python3-zq312 does not recommend python3-numpy"
# The helper is private to the module: no shlibs file, no ldconfig.
[ "$(controls python3-zq312)" = "control md5sums " ] || fail "python3-zq312 control files: $(controls python3-zq312)"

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

# --- the Python module from its package, with the packaged library only (neither the build
# tree's copies nor the environment's overrides), reading a virtual chip
py="$scratch/python-root"
dpkg-deb -x "$(deb libzq312-1)" "$py"
dpkg-deb -x "$(deb python3-zq312)" "$py"
plib="$(dirname "$(find "$py" -name libzq312.so.1)")"
helper="$py/$site/zq312/libzq312_python.so"
file "$helper" | grep -q 'stripped' && ! file "$helper" | grep -q 'not stripped' || fail "the Python helper is not stripped"
out="$(env -u ZQ312_LIBRARY -u ZQ312_PYTHON_HELPER PYTHONPATH="$py/$site" PYTHONDONTWRITEBYTECODE=1 \
  LD_LIBRARY_PATH="$plib" "$build/testing/zq312-virtual" --chips 1 -- "$python" -s -c '
import zq312
print("module", zq312.__file__)
with zq312.open() as dev:
    print("chip", dev.serial, dev.read_config()["record_length"])
with open("/proc/self/maps") as maps:
    for path in sorted({line.split()[-1] for line in maps if "libzq312" in line}):
        print("loaded", path)
' 2>&1)" || true
echo "$out" | grep -qx "module $py/$site/zq312/__init__.py" || fail "the module did not come from the package: $out"
echo "$out" | grep -qx 'chip ZQ0001 4064' || fail "the packaged module did not read the chip: $out"
loaded="$(echo "$out" | sed -n 's/^loaded //p' | xargs -r realpath | sort | tr '\n' ' ')"
expected="$(realpath "$plib/libzq312.so.1" "$helper" | sort | tr '\n' ' ')"
[ "$loaded" = "$expected" ] || fail "the module loaded $loaded instead of $expected"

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
