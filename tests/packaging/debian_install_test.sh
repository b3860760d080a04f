#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the six Debian packages that debian_packages_test.sh built on this machine, uses them
# as a user would (zq312ctl on virtual chips, pkg-config, the Python module with pip's view of
# it, the bash completion), then removes them and purges them: nothing may stay behind, neither a
# file nor a package in state rc.  It changes the machine, so it runs only as root and only when
# none of the packages is installed (it leaves the machine as it found it); otherwise it is
# skipped (exit status 77).
# Usage: debian_install_test.sh <work-dir>
set -uo pipefail
work="$1"
source "$(dirname "$0")/installed_packages.sh"
claim_machine dpkg

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# grep -q that reads its whole input: an early exit would break the pipe into it (pipefail).
has() { grep "$@" >/dev/null; }
find_debs "$work"
# Every file and directory the packages bring, and which of those the machine already had.
owned="$(for deb in "${debs[@]}"; do dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\.||; s|/$||'; done | sort -u | grep .)"
present_before="$(for f in $owned; do [ -e "$f" ] || [ -L "$f" ] && echo "$f"; done)"
site=/usr/lib/python3/dist-packages
cleanup() { dpkg --purge $packages >/dev/null 2>&1; }
trap cleanup EXIT

dpkg -i "${debs[@]}" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "dpkg -i failed"; exit 1; }
for p in $packages; do [ "$(status "$p")" = installed ] || fail "$p is $(status "$p") after installing"; done

# --- used as installed
ldconfig -p | has 'libzq312.so.1 ' || fail "the dynamic loader's cache lacks libzq312.so.1"
zq312ctl --version | has '^libzq312 .*(/usr/lib/' || fail "zq312ctl does not run on the installed library: $(zq312ctl --version)"
out="$(zq312-virtual --chips 2 -- zq312ctl list 2>&1)"
echo "$out" | has '^2 ZQ312 chips' || fail "zq312-virtual --chips 2 -- zq312ctl list: $out"
[ "$(pkg-config --modversion zq312)" = 1.0.0 ] || fail "pkg-config does not find zq312"
[ "$(pkg-config --variable=prefix zq312)" = /usr ] || fail "zq312.pc prefix: $(pkg-config --variable=prefix zq312)"
[ -e /lib/udev/rules.d/70-zq312.rules ] || fail "the udev rule is not in /lib/udev/rules.d"
man -w zq312ctl >/dev/null 2>&1 || [ -e /usr/share/man/man1/zq312ctl.1.gz ] || fail "no zq312ctl manual page"
# Compiled when installed, for the interpreter that imports it.
ls "$site"/zq312/__pycache__/*.cpython-*.pyc >/dev/null 2>&1 || fail "the Python module was not byte-compiled"
out="$(cd / && env -u PYTHONPATH -u ZQ312_LIBRARY -u ZQ312_PYTHON_HELPER zq312-virtual --chips 1 -- /usr/bin/python3 -c '
import zq312
print("module", zq312.__file__)
with zq312.open() as dev:
    print("record", dev.read_config()["record_length"])' 2>&1)"
echo "$out" | has -x "module $site/zq312/__init__.py" || fail "python3 does not import the installed module: $out"
echo "$out" | has -x 'record 4064' || fail "the installed module did not read the chip: $out"
if /usr/bin/python3 -m pip --version >/dev/null 2>&1; then
  /usr/bin/python3 -m pip list --disable-pip-version-check 2>/dev/null | has -E '^zq312 +1\.0\.0$' \
    || fail "pip does not list zq312 1.0.0"
else
  /usr/bin/python3 -c 'import importlib.metadata as m; assert m.version("zq312") == "1.0.0"' \
    || fail "importlib.metadata does not know zq312"
fi
out="$(bash -c 'source /usr/share/bash-completion/bash_completion
  COMP_WORDS=(zq312ctl ""); COMP_CWORD=1; COMP_LINE="zq312ctl "; COMP_POINT=9
  _completion_loader zq312ctl; _zq312ctl; echo "${COMPREPLY[*]}"' 2>&1)"
echo "$out" | has -w write || fail "bash-completion does not load zq312ctl's completion: $out"

# --- removed: no package left in state rc, no file left behind
dpkg --remove $packages >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg --remove failed"; }
grep -i 'not empty' "$work/remove.log" && fail "removing left directories that were not empty"
for p in $packages; do [ "$(status "$p")" = not-installed ] || fail "$p is $(status "$p") after removing"; done
left_behind() {
  for f in $owned; do
    { [ -e "$f" ] || [ -L "$f" ]; } && ! grep -qxF "$f" <<<"$present_before" && echo "$f"
  done
  [ -e "$site/zq312" ] && echo "$site/zq312 (compiled modules)"
  ldconfig -p | has 'libzq312.so' && echo "libzq312 in the dynamic loader's cache"
}
leftovers="$(left_behind)"
[ -z "$leftovers" ] || fail "left behind after removing: $leftovers"

# --- purged: the same, and dpkg forgets the packages
dpkg --purge $packages >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg --purge failed"; }
for p in $packages; do [ "$(status "$p")" = not-installed ] || fail "$p is $(status "$p") after purging"; done
leftovers="$(left_behind)"
[ -z "$leftovers" ] || fail "left behind after purging: $leftovers"

if [ "$failures" != 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "install, remove and purge passed"
