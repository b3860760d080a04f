#!/usr/bin/env bash
# Builds the python3-zq312 Debian package from a build tree's "python" install component and
# prints the package's path.  Usage: build_deb.sh <build-dir> <output-dir> <version>
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
version="$3"
here="$(cd "$(dirname "$0")" && pwd)"
arch="$(dpkg --print-architecture)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"

cmake --install "$build" --component python --prefix "$root/usr" >/dev/null
helper="$(find "$root" -name libzq312_python.so)"
[ -n "$helper" ] || { echo "build_deb.sh: the python component holds no helper library" >&2; exit 1; }
strip --strip-unneeded "$helper"

# The helper's own library dependencies, as dpkg-shlibdeps words them (it wants a debian/control).
mkdir -p "$work/src/debian"
printf 'Source: zq312\n\nPackage: python3-zq312\nArchitecture: any\n' > "$work/src/debian/control"
shlibs="$(cd "$work/src" && dpkg-shlibdeps -O -e"$helper" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$shlibs" ] || { echo "build_deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
size="$(du -sk "$root/usr" | cut -f1)"
sed -e "s/@VERSION@/$version/g" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@SHLIBS@/$shlibs/" \
  "$here/control.in" > "$root/DEBIAN/control"
deb="$out/python3-zq312_${version}_${arch}.deb"
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
echo "$deb"
