#!/usr/bin/env bash
# Builds python3-zq312, checks its contents and control fields, unpacks it into a scratch root
# and uses the module from there (and only there) against a virtual chip.
# Usage: deb_test.sh <build-dir> <version> <python3>
set -euo pipefail
build="$(cd "$1" && pwd)"; version="$2"; python="$3"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

deb="$("$here/build_deb.sh" "$build" "$scratch/out" "$version")"
[ -f "$deb" ] || { echo "no package built"; exit 1; }
contents="$(dpkg-deb -c "$deb")"
for f in __init__.py device.py fifo.py events.py record.py libzq312_python.so; do
  echo "$contents" | grep -q "./usr/lib/python3/dist-packages/zq312/$f\$" || { echo "package lacks zq312/$f"; exit 1; }
done
for f in python.md examples/fifo_loopback.py; do
  echo "$contents" | grep -q "./usr/share/doc/python3-zq312/$f\$" || { echo "package lacks the documentation's $f"; exit 1; }
done
if echo "$contents" | grep -qE '__pycache__|\.pyc$|libzq312\.so|zq312ctl|/tests/'; then
  echo "package holds files that belong elsewhere:"; echo "$contents"; exit 1
fi
[ "$(dpkg-deb -f "$deb" Package)" = python3-zq312 ] || { echo "wrong package name"; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "wrong version"; exit 1; }
depends="$(dpkg-deb -f "$deb" Depends)"
for d in python3 libzq312-1 libc6 libstdc++6; do
  echo "$depends" | grep -q "$d" || { echo "Depends lacks $d: $depends"; exit 1; }
done

dpkg-deb -x "$deb" "$scratch/root"
site="$scratch/root/usr/lib/python3/dist-packages"
out="$(env -u ZQ312_PYTHON_HELPER PYTHONPATH="$site" PYTHONDONTWRITEBYTECODE=1 \
  ZQ312_LIBRARY="$build/library/libzq312.so.1" \
  "$build/testing/zq312-virtual" --chips 1 -- "$python" -c '
import zq312
print(zq312.__file__)
with zq312.open() as dev:
    print(dev.serial, dev.read_config()["record_length"])
')"
echo "$out"
echo "$out" | head -n 1 | grep -q "^$site/zq312/__init__.py$" || { echo "the module did not come from the package"; exit 1; }
echo "$out" | grep -q '^ZQ0001 4064$' || { echo "the packaged module did not read the chip"; exit 1; }
echo "python3-zq312 package test passed"
