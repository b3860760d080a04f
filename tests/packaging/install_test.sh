#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch root (DESTDIR) under a strict umask, with the prefix it was
# configured for and with /usr, and checks what it installs, where, and with which permissions:
# the Python module where the build's python3 looks below that prefix, with metadata that
# importlib.metadata (and so pip) reads; a pkg-config file that names the plain prefix; the udev
# rule where udev reads it; no Debian package documents.  Builds the examples against the
# installed files (CMake package and pkg-config) and runs them against virtual chips.
# Usage: install_test.sh <build-dir> <source-dir>
set -euo pipefail
build="$1"; src="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# grep -q that reads its whole input: an early exit would break the pipe into it (pipefail).
has() { grep "$@" >/dev/null; }
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
python3="$(cache ZQ_PYTHON3)"
configured_prefix="$(cache CMAKE_INSTALL_PREFIX)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"

# install <root> <prefix> [component]: as cmake --install does it, under umask 077.
install_into() {
  (umask 077 && DESTDIR="$1" cmake --install "$build" --prefix "$2" ${3:+--component "$3"} >/dev/null)
}

# --- the Python module below both prefixes: in a directory the interpreter searches there
for prefix in "$configured_prefix" /usr; do
  root="$scratch/python-root$(echo "$prefix" | tr / _)"
  install_into "$root" "$prefix" python
  init="$(find "$root" -path '*/zq312/__init__.py')"
  [ "$(echo "$init" | grep -c .)" = 1 ] || { fail "$prefix: zq312/__init__.py installed $(echo "$init" | grep -c .) times"; continue; }
  site="$(dirname "$(dirname "$init")")"
  installed_site="${site#"$root"}"
  case "$prefix" in
    /usr|/usr/local)
      "$python3" -I -c 'import sys; sys.exit(sys.argv[1] not in sys.path)' "$installed_site" \
        || fail "$prefix: the module went to $installed_site, which $python3 does not search" ;;
  esac
  out="$(PYTHONPATH="$site" "$python3" -s -c 'import importlib.metadata as m; print(m.version("zq312"), m.distribution("zq312").read_text("INSTALLER").strip())')" \
    || fail "$prefix: no distribution metadata for zq312 in $installed_site"
  [ "$out" = "$version cmake" ] || fail "$prefix: zq312's metadata says '$out'"
  [ -e "$site/zq312/libzq312_python.so" ] || fail "$prefix: the module's helper library is missing"
done

# --- everything, below the prefix of a Debian package
root="$scratch/root"
prefix="$root/usr"
install_into "$root" /usr
bad_dirs="$(find "$root" -mindepth 1 -type d ! -perm 0755)"
[ -z "$bad_dirs" ] || fail "directories that are not 0755: $bad_dirs"
unreadable="$(find "$root" -type f ! -perm -0444)"
[ -z "$unreadable" ] || fail "files not readable by everyone: $unreadable"
# Straight into a prefix (no DESTDIR) the directories the installation creates are opened; the
# Python component on its own shows it without touching the udev directory of this machine.
plain="$scratch/plain"
(umask 077 && cmake --install "$build" --component python --prefix "$plain" >/dev/null)
bad_dirs="$(find "$plain" -type d ! -perm 0755)"
[ -z "$bad_dirs" ] || fail "directories that are not 0755 (no DESTDIR): $bad_dirs"

lib="$(find "$prefix" -name 'libzq312.so.1' | head -n 1)"
[ -n "$lib" ] || { echo "libzq312.so.1 not installed"; exit 1; }
for f in include/zq312.h bin/zq312ctl bin/zq312-virtual share/man/man1/zq312ctl.1.gz \
         share/man/man1/zq312-virtual.1.gz share/zq312/schemas/zq312ctl-list.schema.json \
         share/bash-completion/completions/zq312ctl share/metainfo/org.zq312.tools.metainfo.xml; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
find "$prefix" -name zq312Config.cmake | has . || fail "missing CMake package"
# Documents of the Debian packages (copyright, changelog) are the packages' own.
debian_docs="$(find "$root" -path '*/share/doc/*' \( -name 'changelog*' -o -name copyright \))"
[ -z "$debian_docs" ] || fail "Debian package documents installed: $debian_docs"
[ -z "$(find "$prefix/share/doc" -mindepth 1 -maxdepth 1 ! -name zq312 2>/dev/null)" ] \
  || fail "documents outside share/doc/zq312: $(ls "$prefix/share/doc")"
# The udev rule goes where udev reads it, not below the prefix.
rule="$(find "$root" -path "*/udev/rules.d/70-zq312.rules" | head -n 1)"
case "$rule" in "$root/lib/udev/"*|"$root/usr/lib/udev/"*) ;; *) rule="" ;; esac
[ -n "$rule" ] || fail "udev rule not in /lib/udev/rules.d or /usr/lib/udev/rules.d: $(find "$root" -name '*.rules')"

# The pkg-config file names the prefix it was installed below, plainly.
pc="$(find "$prefix" -name zq312.pc | head -n 1)"
[ -n "$pc" ] || { echo "missing pkg-config file"; exit 1; }
grep -qx 'prefix=/usr' "$pc" || fail "zq312.pc does not say prefix=/usr: $(grep '^prefix' "$pc")"
grep -q 'pcfiledir' "$pc" && fail "zq312.pc computes its prefix from its own place"
# (System directories included: pkg-config leaves them out by default.)
export PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1
flags="$(PKG_CONFIG_LIBDIR="$(dirname "$pc")" pkg-config --cflags --libs zq312)"
[ "$(echo $flags)" = "-I/usr/include -L$(dirname "${lib#"$root"}") -lzq312" ] || fail "pkg-config zq312 gives: $flags"

# The SONAME carries the major version.
objdump -p "$lib" | has 'SONAME *libzq312.so.1' || fail "wrong SONAME"

# Exactly the 54 functions of the header are exported, nothing else.
exported="$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWw]$/ {print $3}' | sed 's/@.*//' | sort)"
declared="$(grep -oE '\bZQ_[A-Za-z]+\(' "$src/include/zq312.h" | tr -d '(' | sort -u)"
if [ "$exported" != "$declared" ]; then
  fail "exported functions differ from the header"; diff <(echo "$declared") <(echo "$exported") || true
fi
[ "$(echo "$exported" | wc -l)" = 54 ] || fail "expected 54 exported functions"

# Build the example with the CMake package ...
cmake -S "$src/examples" -B "$scratch/ex" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/ex" >/dev/null
# ... and with pkg-config, the root standing in for /.
# shellcheck disable=SC2046 # the flags are words
cc -o "$scratch/list_pc" "$src/examples/list_devices.c" \
  $(PKG_CONFIG_SYSROOT_DIR="$root" PKG_CONFIG_LIBDIR="$(dirname "$pc")" pkg-config --cflags --libs zq312)

out="$(LD_LIBRARY_PATH="$(dirname "$lib")" "$prefix/bin/zq312-virtual" --chips 2 -- "$scratch/ex/list_devices")"
echo "$out"
echo "$out" | has '^2 device(s)' || fail "example did not list two chips"
echo "$out" | has 'configuration record: 4064 bytes' || fail "example did not read the record"
out="$(LD_LIBRARY_PATH="$(dirname "$lib")" "$prefix/bin/zq312-virtual" --chips 1 -- "$scratch/list_pc")"
echo "$out" | has '^1 device(s)' || fail "pkg-config example did not list the chip"
if [ "$failures" != 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "install test passed"
