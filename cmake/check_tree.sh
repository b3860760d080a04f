#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tree's quick checks, run before any build: every C and C++ file formatted as .clang-format
# says (clang-format --dry-run -Werror), no misspelt word (codespell, with .codespellrc and the
# project's word list .codespell-words), and every source and packaging file starting with its
# SPDX license line.  Files are those git knows (tracked, or new and not ignored), so build
# directories never count.
# Usage: check_tree.sh [source-dir]   (default: the checkout that holds this script)
set -uo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$src" || exit 2
failures=0
fail() { echo "check: $*"; failures=$((failures + 1)); }

# The files to check, NUL-terminated: those git knows that exist and are no symbolic links.
tree_files() {
  git ls-files -z --cached --others --exclude-standard -- "$@" |
    while IFS= read -r -d '' f; do [ -f "$f" ] && [ ! -L "$f" ] && printf '%s\0' "$f"; done
}
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "check: $src is not a git checkout"; exit 2; }

# --- format
if ! tree_files '*.c' '*.h' '*.cpp' '*.hpp' | xargs -0 -r clang-format --dry-run -Werror; then
  fail "C and C++ files differ from .clang-format's style: run clang-format -i on the files named above"
fi

# --- spelling (codespell reads .codespellrc from the top of the tree)
if ! tree_files | xargs -0 -r codespell; then
  fail "misspelt words above: correct them, or add a word the tree must keep to .codespell-words"
fi

# --- license lines: in the first three lines (after a #! or an XML declaration).  Formats
# without comments (JSON, the Debian changelog, the source format) and documents are exempt;
# debian/copyright states the licence of every file.
exempt='(^|/)LICENSE$|\.(md|json|png|bin)$|^debian/(changelog|copyright|source/format)$|^fuzz/corpus/'
while IFS= read -r -d '' f; do
  [[ "$f" =~ $exempt ]] && continue
  head -n 3 -- "$f" | grep -q 'SPDX-License-Identifier: MIT' || fail "$f lacks its SPDX-License-Identifier line"
done < <(tree_files)

if [ "$failures" != 0 ]; then
  echo "check: $failures check(s) failed"
  exit 1
fi
echo "check: format, spelling and license lines are clean"
