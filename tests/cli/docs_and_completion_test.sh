#!/usr/bin/env bash
# The manual page and the bash completion: installed by `cmake --install`,
# naming every option each verb's --help lists, and completing verbs, options,
# option values and table names.
# Usage: docs_and_completion_test.sh SOURCE_DIR BUILD_DIR SAMPLE_DB
set -uo pipefail
source_dir=$1 build_dir=$2 sample=$3
tessaly=$build_dir/src/tessaly
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Installation.
cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null || fail "cmake --install"
for f in bin/tessaly share/man/man1/tessaly.1 share/bash-completion/completions/tessaly; do
  [ -f "$scratch/prefix/$f" ] || fail "not installed: $f"
done
version=$("$tessaly" --version | awk '{print $2}')
grep -q "tessaly $version" "$scratch/prefix/share/man/man1/tessaly.1" ||
  fail "the installed manual page does not carry version $version"
if command -v groff >/dev/null; then
  warnings=$(groff -ww -z -man "$source_dir/docs/tessaly.1" 2>&1)
  [ -z "$warnings" ] || fail "groff warnings: $warnings"
fi

# Every long option a verb's help lists is in the manual page and the completion.
man_text=$(sed 's/\\-/-/g' "$source_dir/docs/tessaly.1")
completion=$source_dir/completions/tessaly.bash
for verb in analyse repair dump export; do
  for option in $("$tessaly" "$verb" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$option" <<<"$man_text" || fail "$verb $option: not in the manual page"
    grep -qF -- "$option" "$completion" || fail "$verb $option: not in the completion"
  done
done

# Completion, with bash-completion's helpers.
helpers=/usr/share/bash-completion/bash_completion
if [ ! -f "$helpers" ]; then
  echo "bash-completion absent: completion cases skipped"
  exit $((failures > 0))
fi
result=$(
  PATH="$(dirname "$tessaly"):$PATH" bash --norc --noprofile -c '
    source "$1"; source "$2"; sample=$3
    complete_words() {
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
      COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()
      _tessaly tessaly "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      printf "%s|" "$*"; printf "%s " $(printf "%s\n" "${COMPREPLY[@]}" | sort); echo
    }
    complete_words tessaly ""
    complete_words tessaly ex
    complete_words tessaly dump --b
    complete_words tessaly dump -b ""
    complete_words tessaly export -f ""
    complete_words tessaly export --o
    complete_words tessaly repair --overwrite=
    complete_words tessaly analyse --j
    complete_words tessaly help r
    complete_words tessaly dump -d ";" "$sample" ""
    complete_words tessaly dump --jet3-code-page 1251 "$sample" ""
  ' _ "$helpers" "$completion" "$sample" 2>&1
)
expected="tessaly |analyse dump export help repair 
tessaly ex|export 
tessaly dump --b|--bin 
tessaly dump -b |hex raw strip 
tessaly export -f |csv jsonl sqlite 
tessaly export --o|--overwrite 
tessaly repair --overwrite=|ask no yes 
tessaly analyse --j|--jet3-code-page --json 
tessaly help r|repair 
tessaly dump -d ; $sample |Customers Orders Products 
tessaly dump --jet3-code-page 1251 $sample |Customers Orders Products "
[ "$result" = "$expected" ] || fail "completions:
$result
expected:
$expected"
exit $((failures > 0))
