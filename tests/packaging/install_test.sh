#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch root (DESTDIR, prefix /usr) under a strict umask, checks what
# it installs, where, and with which permissions, builds the examples against the installed
# files (CMake package and pkg-config) and runs one against a virtual chip.
# Usage: install_test.sh <build-dir> <source-dir>
set -euo pipefail
build="$1"; src="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
prefix="$root/usr"

# A umask that would leave directories unreadable to others: what is installed must not care.
(umask 077 && DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null)
bad_dirs="$(find "$root" -mindepth 1 -type d ! -perm 0755)"
[ -z "$bad_dirs" ] || { echo "directories that are not 0755:"; echo "$bad_dirs"; exit 1; }
unreadable="$(find "$root" -type f ! -perm -0444)"
[ -z "$unreadable" ] || { echo "files not readable by everyone:"; echo "$unreadable"; exit 1; }
# Straight into a prefix (no DESTDIR) the directories the installation creates are opened; the
# Python component on its own (its module and documentation directories) shows it without
# touching the udev directory of this machine.
plain="$scratch/plain"
(umask 077 && cmake --install "$build" --component python --prefix "$plain" >/dev/null)
bad_dirs="$(find "$plain" -type d ! -perm 0755)"
[ -z "$bad_dirs" ] || { echo "directories that are not 0755 (no DESTDIR):"; echo "$bad_dirs"; exit 1; }
[ -e "$plain/lib/python3/dist-packages/zq312/__init__.py" ] || { echo "python component without the module"; exit 1; }

lib="$(find "$prefix" -name 'libzq312.so.1' | head -n 1)"
[ -n "$lib" ] || { echo "libzq312.so.1 not installed"; exit 1; }
for f in include/zq312.h bin/zq312ctl share/man/man1/zq312ctl.1.gz share/zq312/schemas/zq312ctl-list.schema.json; do
  [ -e "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
for f in __init__.py device.py libzq312_python.so; do
  [ -e "$prefix/lib/python3/dist-packages/zq312/$f" ] || { echo "missing Python module file zq312/$f"; exit 1; }
done
find "$prefix" -name zq312.pc | grep -q . || { echo "missing pkg-config file"; exit 1; }
find "$prefix" -name zq312Config.cmake | grep -q . || { echo "missing CMake package"; exit 1; }
# The udev rule goes where udev reads it, not below the prefix.
rule="$(find "$root" -path "*/udev/rules.d/70-zq312.rules" | head -n 1)"
case "$rule" in "$root/lib/udev/"*|"$root/usr/lib/udev/"*) ;; *) rule="" ;; esac
[ -n "$rule" ] || { echo "udev rule not in /lib/udev/rules.d or /usr/lib/udev/rules.d:"; find "$root" -name '*.rules'; exit 1; }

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
pcdir="$(dirname "$(find "$prefix" -name zq312.pc | head -n 1)")"
cc -o "$scratch/list_pc" "$src/examples/list_devices.c" $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs zq312)

out="$(LD_LIBRARY_PATH="$(dirname "$lib")" "$build/testing/zq312-virtual" --chips 2 -- "$scratch/ex/list_devices")"
echo "$out"
echo "$out" | grep -q '^2 device(s)' || { echo "example did not list two chips"; exit 1; }
echo "$out" | grep -q 'configuration record: 4064 bytes' || { echo "example did not read the record"; exit 1; }
out="$(LD_LIBRARY_PATH="$(dirname "$lib")" "$build/testing/zq312-virtual" --chips 1 -- "$scratch/list_pc")"
echo "$out" | grep -q '^1 device(s)' || { echo "pkg-config example did not list the chip"; exit 1; }
echo "install test passed"
