#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages as the README says (dpkg-buildpackage -us -uc -b, on a copy of the
# source tree) and checks them as Debian would: six packages split as the platform does, their
# files, control fields, hardening and stripping; lintian without errors and without warnings
# but those about uploading; each package unpacked into a clean root and used from there
# (pkg-config and the CMake package with only libzq312-dev and libzq312-1, the tools and the
# Python module with only the library).  The packages stay in <work-dir> for
# debian_install_test.sh.
# Usage: debian_packages_test.sh <source-dir> <work-dir> <python3>
set -euo pipefail
src="$1"; work="$2"; python="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# grep -q that reads its whole input: an early exit would break the pipe into it (pipefail).
has() { grep "$@" >/dev/null; }
version="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"
arch="$(dpkg --print-architecture)"
multiarch="$(dpkg-architecture -q DEB_HOST_MULTIARCH)"
packages="libzq312-1 libzq312-dev zq312-tools zq312-virtual orvane python3-zq312"

# --- the build, on a copy of the tree (the packages land next to it), always at the same place
# so that ccache finds a second run's compilations.  Packages built from the same files (tests/
# aside: the package build leaves them out) are reused.
source_files() { # <dir>: the files of the tree, sorted, each ended by a NUL
  if [ "$(git -C "$1" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$1" && pwd -P)" ]; then
    (cd "$1" && git ls-files -co --exclude-standard -z)
  else
    (cd "$1" && find . \( -path './build*' -o -path './obj-*' -o -path ./debian/tmp \) -prune -o ! -type d -printf '%P\0')
  fi | sort -z
}
source_stamp() { # <dir>
  source_files "$1" | grep -zv '^tests/' | (cd "$1" && xargs -0 sha256sum) | sha256sum | cut -d' ' -f1
}
stamp="$(source_stamp "$src")"
if [ -f "$work/source.sha256" ] && [ "$(cat "$work/source.sha256")" = "$stamp" ]; then
  echo "packages of these source files were built before: checking them again"
else
  rm -rf "$work"
  mkdir -p "$work/src"
  source_files "$src" | (cd "$src" && tar --null -T - -cf -) | tar -x -C "$work/src"
  # Through ccache, into its cache of this user (debhelper gives the build a HOME of its own).
  if command -v ccache >/dev/null; then
    CCACHE_DIR="$(ccache -k cache_dir)"
    export CCACHE_DIR CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  fi
  # The source package first, from the clean copy (a native package holds the whole tree).
  (cd "$work" && dpkg-source -b src >"$work/source.log" 2>&1) \
    || { cat "$work/source.log"; echo "dpkg-source -b failed"; exit 1; }
  # A umask that would leave directories closed to others: the packages must not care.
  (cd "$work/src" && umask 077 && dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) \
    || { tail -n 60 "$work/build.log"; echo "dpkg-buildpackage failed (log: $work/build.log)"; exit 1; }
  echo "$stamp" >"$work/source.sha256"
fi
deb() { echo "$work/${1}_${version}_$arch.deb"; }
for p in $packages; do
  [ -f "$(deb "$p")" ] || { echo "no package $p $version:"; ls "$work"; exit 1; }
done
# Six packages, and beside them only their debugging symbols.
[ "$(find "$work" -maxdepth 1 -name '*.deb' ! -name '*-dbgsym_*' | wc -l)" = 6 ] || { echo "expected six packages:"; ls "$work"; exit 1; }
grep -q 'grep -q .^2 ZQ312 chips' "$work/build.log" || fail "the build did not check the programs against virtual chips"

# --- flags: dpkg-buildflags' (hardening with bindnow and fortify) reached every compilation
compilations="$(grep -E '(c\+\+|cc) .* -c ' "$work/build.log")"
[ -n "$compilations" ] || fail "no compilation in the build log"
for flag in -O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong; do
  without="$(grep -v -e " $flag " <<<"$compilations" || true)"
  [ -z "$without" ] || fail "compilations without $flag: $(head -n 2 <<<"$without")"
done

# --- contents: each package holds its own files and only those
contents() { dpkg-deb -c "$(deb "$1")" | awk '{print $6}' | sed 's|^\./||; s|/$||'; }
expect_file() { contents "$1" | has -E "$2" || fail "$1 lacks $2"; }
only_files() { # package, regular expression every file (not directory) must match
  local extra
  extra="$(dpkg-deb -c "$(deb "$1")" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | grep -vE "$2" || true)"
  [ -z "$extra" ] || fail "$1 holds files that belong elsewhere: $extra"
}
doc='^usr/share/doc/%s/(copyright|changelog\.gz)$'
for p in $packages; do
  expect_file "$p" "^usr/share/doc/$p/copyright$"
  expect_file "$p" "^usr/share/doc/$p/changelog\.gz$"
  # Directories 0755, files not writable by others, everything owned by root.
  dpkg-deb -c "$(deb "$p")" | awk -v p="$p" '
    $1 ~ /^d/ && $1 != "drwxr-xr-x" {print "FAIL: " p ": directory " $6 " is " $1; bad = 1}
    $1 !~ /^[dl]/ && (substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w") {print "FAIL: " p ": " $6 " is " $1; bad = 1}
    $2 != "root/root" {print "FAIL: " p ": " $6 " belongs to " $2; bad = 1}
    $1 !~ /^[dl]/ && $6 ~ /\.so(\.[0-9.]+)?$/ && $1 ~ /x/ {print "FAIL: " p ": shared object " $6 " is " $1; bad = 1}
    END {exit bad}' || failures=$((failures + 1))
done
lib="usr/lib/$multiarch"
only_files libzq312-1 "^$lib/libzq312\.so\.1(\.0\.0)?$|$(printf "$doc" libzq312-1)"
expect_file libzq312-1 "^$lib/libzq312\.so\.1\.0\.0$"
only_files libzq312-dev "^usr/include/zq312\.h$|^$lib/(libzq312\.so|pkgconfig/zq312\.pc|cmake/zq312/.*)$|^usr/share/doc/libzq312-dev/(API|THREADS)\.md\.gz$|^usr/share/doc/libzq312-dev/api/[A-Za-z0-9_.-]+$|$(printf "$doc" libzq312-dev)"
for f in usr/include/zq312.h "$lib/libzq312.so" "$lib/pkgconfig/zq312.pc" "$lib/cmake/zq312/zq312Config.cmake"; do
  expect_file libzq312-dev "^${f//./\\.}$"
done
for f in usr/bin/zq312ctl usr/share/man/man1/zq312ctl.1.gz lib/udev/rules.d/70-zq312.rules \
         usr/share/bash-completion/completions/zq312ctl usr/share/zq312/schemas/zq312ctl-list.schema.json \
         usr/share/metainfo/org.zq312.tools.metainfo.xml; do
  expect_file zq312-tools "^${f//./\\.}$"
done
only_files zq312-tools '^(usr/bin/zq312ctl|usr/share/man/man1/zq312ctl\.1\.gz|lib/udev/rules\.d/70-zq312\.rules|usr/share/bash-completion/completions/zq312ctl|usr/share/zq312/schemas/[a-z0-9-]+\.schema\.json|usr/share/metainfo/org\.zq312\.tools\.metainfo\.xml|usr/share/doc/zq312-tools/(README\.md\.gz|copyright|changelog\.gz))$'
only_files zq312-virtual '^(usr/bin/zq312-virtual|usr/lib/[^/]+/zq312-virtual/libzq312-virtual-preload\.so|usr/share/man/man1/zq312-virtual\.1\.gz|usr/share/doc/zq312-virtual/(virtual-chip\.md\.gz|copyright|changelog\.gz))$'
expect_file zq312-virtual '^usr/bin/zq312-virtual$'
expect_file zq312-virtual '^usr/lib/[^/]+/zq312-virtual/libzq312-virtual-preload\.so$'
expect_file zq312-virtual '^usr/share/man/man1/zq312-virtual\.1\.gz$'
for f in usr/bin/orvane usr/share/applications/orvane.desktop usr/share/icons/hicolor/scalable/apps/orvane.svg \
         usr/share/man/man1/orvane.1.gz usr/share/metainfo/org.zq312.orvane.metainfo.xml; do
  expect_file orvane "^${f//./\\.}$"
done
site='usr/lib/python3/dist-packages'
for f in __init__.py device.py fifo.py events.py record.py libzq312_python.so; do
  expect_file python3-zq312 "^$site/zq312/${f//./\\.}$"
done
expect_file python3-zq312 "^$site/zq312-${version//./\\.}\.dist-info/METADATA$"
# Neither compiled Python (the package compiles it when installed), nor tests, nor other packages' files.
only_files python3-zq312 "^$site/zq312/([a-z_]+\.py|libzq312_python\.so)$|^$site/zq312-[0-9.]+\.dist-info/(METADATA|INSTALLER)$|^usr/share/doc/python3-zq312/(python\.md\.gz|examples/fifo_loopback\.py)$|$(printf "$doc" python3-zq312)"
for p in libzq312-1 libzq312-dev zq312-tools zq312-virtual orvane; do
  contents "$p" | grep -E 'python' && fail "$p holds Python files"
done

# --- control fields: dependencies, Multi-Arch, shlibs and symbols
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
for p in libzq312-1 libzq312-dev; do
  [ "$(field "$p" Multi-Arch)" = same ] || fail "$p is not Multi-Arch: same"
done
field libzq312-dev Depends | has -F "libzq312-1 (= $version)" || fail "libzq312-dev: $(field libzq312-dev Depends)"
for p in zq312-tools orvane; do
  field "$p" Depends | has -E "libzq312-1 \(>= [0-9]" || fail "$p does not depend on libzq312-1: $(field "$p" Depends)"
done
for p in libzq312-1 libzq312-dev zq312-tools zq312-virtual python3-zq312; do
  field "$p" Depends | has -i 'qt' && fail "$p depends on Qt: $(field "$p" Depends)"
done
# Only the emulator needs umockdev and GLib: a command-line user does not install them.
for p in libzq312-1 libzq312-dev zq312-tools orvane python3-zq312; do
  field "$p" Depends | has -iE 'umockdev|glib' && fail "$p depends on umockdev or GLib: $(field "$p" Depends)"
done
for d in umockdev libumockdev0 libglib2.0-0; do
  field zq312-virtual Depends | has -F "$d" || fail "zq312-virtual does not depend on $d: $(field zq312-virtual Depends)"
done
field orvane Depends | has 'libqt6widgets6' || fail "orvane does not depend on Qt: $(field orvane Depends)"
field libzq312-1 Depends | has 'libusb-1.0-0' || fail "libzq312-1 lacks its libusb dependency"
control() { dpkg-deb --ctrl-tarfile "$(deb "$1")" | tar -x -O "./$2" 2>/dev/null; }
controls() { dpkg-deb --ctrl-tarfile "$(deb "$1")" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' '; }
control libzq312-1 shlibs | has -x "libzq312 1 libzq312-1 (>= 1.0.0)" || fail "shlibs: $(control libzq312-1 shlibs)"
control libzq312-1 triggers | has -x 'activate-noawait ldconfig' || fail "no ldconfig trigger"
# No maintainer script that would leave a removed package behind in state rc.
for p in $packages; do
  controls "$p" | has -E '(^| )postrm ' && fail "$p has a postrm: $(control "$p" postrm)"
done
control python3-zq312 postinst | has py3compile || fail "python3-zq312 does not compile its modules when installed"
control python3-zq312 prerm | has py3clean || fail "python3-zq312 does not remove its compiled modules"
dpkg-deb -x "$(deb libzq312-1)" "$scratch/lib-only"
so="$scratch/lib-only/$lib/libzq312.so.1.0.0"
# The symbols file lists exactly what the packaged library exports.
listed="$(control libzq312-1 symbols | awk '/^ / {print $1}' | sort)"
exported="$(nm -D --defined-only "$so" | awk '{print $3}' | sed 's/@@/@/; s/^\(ZQ312_1\)$/\1@\1/' | sort)"
[ "$listed" = "$exported" ] || { fail "symbols file and library differ"; diff <(echo "$listed") <(echo "$exported") || true; }

# --- the programs and libraries: stripped of symbols and .comment, bound now, fortified
elf_files() { find "$scratch/all" -type f \( -name '*.so*' -o -path '*/bin/*' \); }
for p in $packages; do dpkg-deb -x "$(deb "$p")" "$scratch/all"; done
for f in $(elf_files); do
  name="${f#"$scratch/all/"}"
  file "$f" | has 'not stripped' && fail "$name is not stripped"
  readelf -S "$f" | has -F '.comment' && fail "$name keeps its .comment section"
  readelf -d "$f" | has -E 'BIND_NOW|FLAGS_1.*NOW' || fail "$name is not linked with -z now"
  readelf -l "$f" | has 'GNU_RELRO' || fail "$name has no RELRO segment"
done
for f in usr/bin/zq312ctl usr/bin/orvane "$lib/libzq312.so.1.0.0"; do
  [ "$(nm -D "$scratch/all/$f" | grep -c '__[a-z_]*_chk')" -gt 0 ] || fail "$f calls no fortified functions"
done

# --- a clean root with only the library and its development package: pkg-config and CMake
dev="$scratch/dev-root"
dpkg-deb -x "$(deb libzq312-1)" "$dev"
dpkg-deb -x "$(deb libzq312-dev)" "$dev"
pc="$dev/$lib/pkgconfig/zq312.pc"
grep -qx 'prefix=/usr' "$pc" || fail "zq312.pc: $(grep '^prefix' "$pc")"
# The root stands in for /; PKG_CONFIG_LIBDIR keeps the machine's other .pc files out.
flags="$(PKG_CONFIG_SYSROOT_DIR="$dev" PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 \
  PKG_CONFIG_LIBDIR="$(dirname "$pc")" pkg-config --cflags --libs zq312)" || fail "pkg-config zq312 failed in the clean root"
[ "$(echo $flags)" = "-I$dev/usr/include -L$dev/$lib -lzq312" ] || fail "pkg-config zq312 in the clean root: $flags"
cc -o "$scratch/list_pc" "$src/examples/list_devices.c" $flags || fail "cannot build with the pkg-config flags"
cmake -S "$src/examples" -B "$scratch/ex" -G Ninja -DCMAKE_PREFIX_PATH="$dev/usr" >"$scratch/ex.log" 2>&1 \
  && cmake --build "$scratch/ex" >>"$scratch/ex.log" 2>&1 || { cat "$scratch/ex.log"; fail "find_package(zq312) failed"; }

# --- the tools and the emulator from their packages, with the packaged library
tools="$scratch/tools-root"
for p in libzq312-1 zq312-tools zq312-virtual; do dpkg-deb -x "$(deb "$p")" "$tools"; done
export LD_LIBRARY_PATH="$tools/$lib"
"$tools/usr/bin/zq312ctl" --version | has "^libzq312 .*($tools/$lib/" \
  || fail "packaged zq312ctl does not run on the packaged library: $("$tools/usr/bin/zq312ctl" --version)"
out="$("$tools/usr/bin/zq312-virtual" --chips 2 -- "$tools/usr/bin/zq312ctl" list 2>&1)" || true
echo "$out" | has '^2 ZQ312 chips' || fail "packaged zq312ctl list: $out"
for program in "$scratch/list_pc" "$scratch/ex/list_devices"; do
  out="$("$tools/usr/bin/zq312-virtual" --chips 2 -- "$program" 2>&1)" || true
  echo "$out" | has '^2 device(s)' || fail "$program built against the packages: $out"
done
# The camera's frames reach a capturing program through the launcher's preload helper, which
# the packaged launcher finds where the package put it.
if command -v v4l2-ctl >/dev/null; then
  out="$("$tools/usr/bin/zq312-virtual" --camera -- v4l2-ctl -d /dev/video0 --stream-mmap --stream-count=1 2>&1)" \
    || fail "packaged zq312-virtual --camera: a frame could not be captured: $out"
fi
page="$(zcat "$tools/usr/share/man/man1/zq312ctl.1.gz")"
for text in '.SH "EXIT STATUS"' '.SH COMMANDS' 'list:' 'read:' 'write:' 'gpio set:' 'mem crc:' 'watch:' '130'; do
  echo "$page" | has -F -- "$text" || fail "zq312ctl(1) lacks $text"
done
zcat "$tools/usr/share/man/man1/zq312-virtual.1.gz" | has -- '--chips' || fail "zq312-virtual(1) lacks --chips"
rule="$tools/lib/udev/rules.d/70-zq312.rules"
cmp -s "$rule" "$src/packaging/70-zq312.rules" || fail "the packaged udev rule is not packaging/70-zq312.rules"
grep -v '^#' "$rule" | has -E 'MODE="?0?66[0-7]?6|MODE="0?777' && fail "the udev rule makes the node world-writable"
unset LD_LIBRARY_PATH
gui="$scratch/gui-root"
dpkg-deb -x "$(deb orvane)" "$gui"
icon="$(sed -n 's/^Icon=//p' "$gui/usr/share/applications/orvane.desktop")"
[ -n "$icon" ] && [ -e "$gui/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry has no icon"
grep -q '<launchable type="desktop-id">orvane.desktop</launchable>' "$gui/usr/share/metainfo/org.zq312.orvane.metainfo.xml" \
  || fail "orvane's metainfo does not name its desktop entry"

# --- the Python module from its package, with the packaged library only (neither the build
# tree's copies nor the environment's overrides), reading a virtual chip
py="$scratch/python-root"
for p in libzq312-1 python3-zq312; do dpkg-deb -x "$(deb "$p")" "$py"; done
helper="$py/$site/zq312/libzq312_python.so"
out="$(env -u ZQ312_LIBRARY -u ZQ312_PYTHON_HELPER PYTHONPATH="$py/$site" PYTHONDONTWRITEBYTECODE=1 \
  LD_LIBRARY_PATH="$py/$lib" "$tools/usr/bin/zq312-virtual" --chips 1 -- "$python" -s -c '
import importlib.metadata, zq312
print("module", zq312.__file__)
print("distribution", importlib.metadata.version("zq312"), importlib.metadata.distribution("zq312").read_text("INSTALLER").strip())
with zq312.open() as dev:
    print("chip", dev.serial, dev.read_config()["record_length"])
with open("/proc/self/maps") as maps:
    # The preload helper of the launcher (libzq312-virtual-preload) is not part of the module.
    for path in sorted({line.split()[-1] for line in maps if "libzq312" in line and "zq312-virtual" not in line}):
        print("loaded", path)
' 2>&1)" || true
echo "$out" | has -x "module $py/$site/zq312/__init__.py" || fail "the module did not come from the package: $out"
echo "$out" | has -x "distribution $version debian" || fail "the package's distribution metadata: $out"
echo "$out" | has -x 'chip ZQ0001 4064' || fail "the packaged module did not read the chip: $out"
loaded="$(echo "$out" | sed -n 's/^loaded //p' | xargs -r realpath | sort | tr '\n' ' ')"
expected="$(realpath "$py/$lib/libzq312.so.1" "$helper" | sort | tr '\n' ' ')"
[ "$loaded" = "$expected" ] || fail "the module loaded $loaded instead of $expected"

# --- lintian on the source and the binary packages: no errors, and no warnings but those about uploading to Debian
upload_tags='initial-upload-closes-no-bugs|no-nmu-in-changelog|changelog-should-mention-nmu|source-nmu-has-incorrect-version-number'
# (TMPDIR: lintian leaves files there.)
[ -f "$work/zq312_${version}.dsc" ] || fail "no source package zq312_${version}.dsc"
TMPDIR="$scratch" lintian --tag-display-limit 0 "$work/zq312_${version}.dsc" "$work"/zq312_"${version}"_*.changes \
  >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
grep -E '^E: ' "$work/lintian.log" && fail "lintian reports errors"
grep -E '^W: ' "$work/lintian.log" | grep -vE ": ($upload_tags)( |$)" && fail "lintian reports warnings"

if [ "$failures" != 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "Debian packages passed"
