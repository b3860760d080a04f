#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake/check_tree.sh, the quick checks of ./dev test, on a small tree of its own: it passes a
# clean tree and fails, naming the file, on each kind of fault it is there to catch.
# Usage: check_tree_test.sh <source-dir>
set -uo pipefail
src="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A clean tree: the project's settings and word list, a formatted C file, a script, a document.
make_tree() { # dir
  mkdir -p "$1/cmake" "$1/src"
  cp "$src/.clang-format" "$src/.codespellrc" "$src/.codespell-words" "$1/"
  cp "$src/cmake/check_tree.sh" "$1/cmake/"
  printf '// SPDX-License-Identifier: MIT\n// Adds two numbers.\nint add(int a, int b) {\n    return a + b;\n}\n' >"$1/src/add.c"
  printf '#!/bin/sh\n# SPDX-License-Identifier: MIT\necho "Power Line Frequencey"\n' >"$1/src/kept.sh"
  printf '# Notes\n\nNo license line needed in a document.\n' >"$1/NOTES.md"
  git -C "$1" init -q && git -C "$1" add -A
}

make_tree "$scratch/clean"
out="$("$scratch/clean/cmake/check_tree.sh" 2>&1)" || fail "a clean tree failed: $out"

# Each fault: a file to write, its content, and what the check's output must name.
faults=(
  "src/add.c|// SPDX-License-Identifier: MIT\nint add(int a,int b){return a+b;}\n|src/add.c"
  "src/note.h|// SPDX-License-Identifier: MIT\n// The rec\x69eved length.\n|src/note.h:2:"
  "src/run.sh|#!/bin/sh\necho hello\n|src/run.sh lacks its SPDX-License-Identifier line"
  "packaging/x.rules|SUBSYSTEM==\"usb\"\n|packaging/x.rules lacks its SPDX-License-Identifier line"
)
for fault in "${faults[@]}"; do
  IFS='|' read -r file content named <<<"$fault"
  tree="$scratch/tree-${file//\//-}"
  make_tree "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf "$content" >"$tree/$file"
  # New files count as soon as they exist, before git add.
  out="$("$tree/cmake/check_tree.sh" 2>&1)"
  code=$?
  [ "$code" = 1 ] || fail "$file: exit code $code with a fault in it: $out"
  grep -qF -- "$named" <<<"$out" || fail "$file: the output does not name '$named': $out"
done

# Ignored files (build directories) are not the tree's.
make_tree "$scratch/ignoring"
printf 'build/\n' >"$scratch/ignoring/.gitignore"
printf '# SPDX-License-Identifier: MIT\n' | cat - "$scratch/ignoring/.gitignore" >"$scratch/ignoring/.gitignore.new"
mv "$scratch/ignoring/.gitignore.new" "$scratch/ignoring/.gitignore"
mkdir -p "$scratch/ignoring/build"
printf 'int   x ;\n' >"$scratch/ignoring/build/generated.c"
out="$("$scratch/ignoring/cmake/check_tree.sh" 2>&1)" || fail "a file in an ignored directory was checked: $out"

if [ "$failures" != 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "tree checks passed"
