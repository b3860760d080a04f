#!/usr/bin/env bash
# Installs the build into a scratch prefix, checks what it installs and exports, builds the
# examples against the installed files (CMake package and pkg-config) and runs one against a
# virtual chip.  Usage: install_test.sh <build-dir> <source-dir>
set -euo pipefail
build="$1"; src="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/usr"

cmake --install "$build" --prefix "$prefix" >/dev/null
lib="$(find "$prefix" -name 'libzq312.so.1' | head -n 1)"
[ -n "$lib" ] || { echo "libzq312.so.1 not installed"; exit 1; }
for f in include/zq312.h lib/udev/rules.d/70-zq312.rules share/man/man1/zq312ctl.1 bin/zq312ctl; do
  [ -e "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
find "$prefix" -name zq312.pc | grep -q . || { echo "missing pkg-config file"; exit 1; }
find "$prefix" -name zq312Config.cmake | grep -q . || { echo "missing CMake package"; exit 1; }

# The SONAME carries the major version.
objdump -p "$lib" | grep -q 'SONAME *libzq312.so.1' || { echo "wrong SONAME"; exit 1; }

# Exactly the 52 functions of the header are exported, nothing else.
exported="$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWw]$/ {print $3}' | sed 's/@.*//' | sort)"
declared="$(grep -oE '\bZQ_[A-Za-z]+\(' "$src/include/zq312.h" | tr -d '(' | sort -u)"
if [ "$exported" != "$declared" ]; then
  echo "exported functions differ from the header:"; diff <(echo "$declared") <(echo "$exported") || true; exit 1
fi
[ "$(echo "$exported" | wc -l)" = 52 ] || { echo "expected 52 exported functions"; exit 1; }

# Build the example with the CMake package ...
cmake -S "$src/examples" -B "$scratch/ex" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/ex" >/dev/null
# ... and with pkg-config.
PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name zq312.pc | head -n 1)")" \
  cc -o "$scratch/list_pc" "$src/examples/list_devices.c" $(PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name zq312.pc | head -n 1)")" pkg-config --cflags --libs zq312)

out="$(LD_LIBRARY_PATH="$(dirname "$lib")" "$build/testing/zq312-virtual" --chips 2 -- "$scratch/ex/list_devices")"
echo "$out"
echo "$out" | grep -q '^2 device(s)' || { echo "example did not list two chips"; exit 1; }
echo "$out" | grep -q 'configuration record: 4064 bytes' || { echo "example did not read the record"; exit 1; }
# The Debian package holds the same files: unpack it into a scratch root and build against it.
cpack --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >/dev/null
deb="$(find "$scratch/pkg" -maxdepth 1 -name '*.deb' | head -n 1)"
[ -n "$deb" ] || { echo "cpack made no Debian package"; exit 1; }
dpkg-deb -x "$deb" "$scratch/root"
pcdir="$(dirname "$(find "$scratch/root" -name zq312.pc | head -n 1)")"
cc -o "$scratch/list_deb" "$src/examples/list_devices.c" $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs zq312)
debout="$(LD_LIBRARY_PATH="$(dirname "$(find "$scratch/root" -name 'libzq312.so.1' | head -n 1)")" \
  "$build/testing/zq312-virtual" --chips 1 -- "$scratch/list_deb")"
echo "$debout" | grep -q '^1 device(s)' || { echo "example from the package did not list the chip"; exit 1; }
# The listing goes to a file first: grep -q stops reading at the first match, which would end
# dpkg-deb with SIGPIPE and fail the pipeline.
dpkg-deb -c "$deb" > "$scratch/contents"
grep -q 'lib/udev/rules.d/70-zq312.rules' "$scratch/contents" || { echo "package lacks the udev rule"; exit 1; }
echo "install test passed"
