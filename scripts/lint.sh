#!/usr/bin/env bash
# The format check and clang-tidy, as CI runs them.
#
#   scripts/lint.sh                 format check of every source, clang-tidy on
#                                   every unit whose lint inputs changed since
#                                   its recorded clean run (.ci/lint-record)
#   scripts/lint.sh --random N      the same, and N recorded units at random
#   scripts/lint.sh --all           clang-tidy on every unit of the build
#   scripts/lint.sh --files F...    clang-tidy on the named units
#   scripts/lint.sh --format-only   the format check alone
#   scripts/lint.sh --fix-format    reformat every source in place
#   -j N (before the mode)          N clang-tidy runs at once (default 2)
#
# A unit's lint inputs are the file, every header of the tree it includes,
# the .clang-tidy files that apply and clang-tidy's version; each run records
# the units it linted clean (see scripts/lint_units.py). clang-tidy needs a
# configured build for its compile commands; the debug preset's is used (and
# configured when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=changed
spot=0
jobs=2
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --all) mode=all ;;
    --random) spot=${2:?--random needs a count}; shift ;;
    -j) jobs=${2:?-j needs a count}; shift ;;
    --files) mode=files; shift; files=("$@"); break ;;
    --format-only) mode=none ;;
    --fix-format) mode=fix ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "lint.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done

sources() { git ls-files -- '*.c' '*.cpp' '*.h' '*.hpp'; }

if [ "$mode" = fix ]; then
  sources | xargs clang-format -i
  exit 0
fi

echo "== clang-format: $(sources | wc -l) files"
if ! sources | xargs clang-format --dry-run -Werror; then
  echo "Formatting differs from .clang-format: run scripts/lint.sh --fix-format" >&2
  exit 1
fi
[ "$mode" = none ] && exit 0

build=build/debug
[ -f "$build/compile_commands.json" ] || cmake --preset debug >/dev/null

# Only translation units have compile commands; headers are checked through
# the units that include them. lint_units.py says why it cannot lint a path
# and fails, rather than passing over it.
case "$mode" in
  all) exec python3 scripts/lint_units.py --build "$build" --jobs "$jobs" --all ;;
  changed) exec python3 scripts/lint_units.py --build "$build" --jobs "$jobs" --random "$spot" ;;
  files) exec python3 scripts/lint_units.py --build "$build" --jobs "$jobs" --files "${files[@]}" ;;
esac
