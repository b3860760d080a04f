#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zq312ctl's bash completion, loaded the way bash-completion loads it, offers what the tool's own
# help lists: the commands of 'zq312ctl --help', the subcommands and options of each
# 'zq312ctl help COMMAND', files where a command takes a file, json and raw for --format.
# Usage: bash_completion_test.sh <zq312ctl> <completion-file>
set -uo pipefail
tool="$1"; script="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || { echo "bash-completion is not installed"; exit 1; }
# shellcheck disable=SC1090
source "$script"
[ "$(complete -p zq312ctl 2>/dev/null)" = "complete -F _zq312ctl zq312ctl" ] || fail "no completion registered for zq312ctl"

# The completions for a command line whose last word is being typed, sorted, one a line.
complete_line() {
    COMP_WORDS=("$tool" "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _zq312ctl
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort -u
}

# A help text's section ("Commands:" or "Options:"): its entries' first words, one a line.
section_words() { # section
    awk -v section="$1" '$0 == section {on = 1; next} /^[^ ]/ {on = 0} on && /^  [^ ]/ {print $1}'
}
# Option names of a help text's Options section, "-o,--output" split in two, without -h,--help.
option_names() {
    section_words "Options:" | tr ',' '\n' | grep -vxE -- '-h|--help' | sort -u
}
expect() { # what, expected words, actual words
    [ "$2" = "$3" ] || fail "$1: expected [$(echo $2)] got [$(echo $3)]"
}

top_help="$("$tool" --help)"
commands="$(echo "$top_help" | section_words "Commands:" | sort -u)"
[ "$(echo "$commands" | wc -l)" -ge 5 ] || fail "zq312ctl --help lists no commands: $top_help"
expect "commands" "$commands" "$(complete_line "")"
expect "commands after a global option" "$commands" "$(complete_line --debug "")"
global_options="$( (echo "$top_help" | section_words "Options:" | tr ',' '\n'; echo --help) | sort -u)"

# Every command: its subcommands, or its options (with the tool's own, which may follow it).
leaves=()
for command in $commands; do
    [ "$command" = help ] && continue
    help="$("$tool" help "$command")"
    subcommands="$(echo "$help" | section_words "Commands:" | sort -u)"
    if [ -n "$subcommands" ]; then
        expect "subcommands of $command" "$subcommands" "$(complete_line "$command" "")"
        expect "help $command" "$subcommands" "$(complete_line help "$command" "")"
        for sub in $subcommands; do leaves+=("$command $sub"); done
    else
        leaves+=("$command")
    fi
done
for leaf in "${leaves[@]}"; do
    # shellcheck disable=SC2086
    options="$( ("$tool" help $leaf | option_names; echo "$global_options") | sort -u)"
    # shellcheck disable=SC2086
    expect "options of $leaf" "$options" "$(complete_line $leaf -)"
done
expect "help topics" "$(echo "$commands" | grep -vx help)" "$(complete_line help "")"

# Values: files for a record to write or an output file, the two formats, nothing for a number.
touch "$scratch/record.json" "$scratch/other.bin"
expect "write FILE" "$scratch/record.json" "$(complete_line write "$scratch/rec")"
expect "write --dry-run FILE" "$scratch/record.json" "$(complete_line write --dry-run "$scratch/rec")"
expect "read -o FILE" "$scratch/other.bin" "$(complete_line read -o "$scratch/oth")"
expect "read --output=FILE" "$scratch/other.bin" "$(complete_line read "--output=$scratch/oth")"
expect "read --format" "$(printf 'json\nraw')" "$(complete_line read --format "")"
touch "$scratch/other.png"
expect "camera --snapshot FILE.png" "$scratch/other.png" "$(complete_line camera --snapshot "$scratch/oth")"
expect "read --index N" "" "$(complete_line read --index "")"
expect "a command's option value is not a command" "" "$(complete_line list --json "")"

if [ "$failures" != 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "bash completion passed"
