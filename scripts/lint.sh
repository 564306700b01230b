#!/usr/bin/env bash
# The format check and clang-tidy, as CI runs them.
#
#   scripts/lint.sh                 format check of every source, clang-tidy on
#                                   the files changed since origin/main (or HEAD~1)
#   scripts/lint.sh --base REV      clang-tidy on the files changed since REV
#   scripts/lint.sh --all           clang-tidy on every source of the build
#   scripts/lint.sh --files F...    clang-tidy on the named files
#   scripts/lint.sh --format-only   the format check alone
#   scripts/lint.sh --fix-format    reformat every source in place
#
# clang-tidy needs a configured build for its compile commands; the debug
# preset's is used (and configured when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=changed
base=""
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --all) mode=all ;;
    --base) mode=changed; base=${2:?--base needs a revision}; shift ;;
    --files) mode=files; shift; files=("$@"); break ;;
    --format-only) mode=none ;;
    --fix-format) mode=fix ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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

# Only translation units have compile commands; headers are checked through them.
in_build() {
  python3 - "$build/compile_commands.json" "$@" <<'PY'
import json, os, sys
known = {os.path.realpath(e["file"]) for e in json.load(open(sys.argv[1]))}
for f in sys.argv[2:]:
    if os.path.realpath(f) in known:
        print(f)
PY
}

case "$mode" in
  all) mapfile -t files < <(in_build $(sources | grep -E '\.(c|cpp)$')) ;;
  changed)
    if [ -z "$base" ]; then
      base=$(git rev-parse -q --verify origin/main || git rev-parse HEAD~1)
    fi
    mapfile -t changed < <(git diff --name-only --diff-filter=d "$base" -- '*.c' '*.cpp')
    files=()
    [ ${#changed[@]} -gt 0 ] && mapfile -t files < <(in_build "${changed[@]}")
    ;;
  files) mapfile -t files < <(in_build "${files[@]}") ;;
esac

if [ ${#files[@]} -eq 0 ]; then
  echo "== clang-tidy: no changed source files"
  exit 0
fi
echo "== clang-tidy: ${#files[@]} files"
status=0
for f in "${files[@]}"; do
  echo "-- $f"
  clang-tidy -p "$build" --quiet "$f" 2>/dev/null || status=1
done
exit $status
