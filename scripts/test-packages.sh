#!/usr/bin/env bash
# The package test: builds the Debian packages (scripts/package.sh), unpacks
# them into a scratch root and checks what a user of each would rely on:
#   - halvernd and halvernctl start (--version, --help), and halvernd runs
#     with the installed /etc configuration and with the example one;
#   - every installed program and library finds all its shared libraries,
#     the project's own from the scratch root, and none carries a run path;
#   - every installed program and library carries the hardening flags;
#   - libmirva1's symbols file names exactly the library's exports, each
#     with the version MIRVA_1.0, and no window layer is installed;
#   - the consoles start (they read no command line; offscreen, 3 s), and
#     their desktop entries are valid and their icons installed;
#   - a C program builds against the installed library through pkg-config
#     (also as C++) and through find_package(mirva), and opens a stream to
#     the installed switch;
#   - the service unit passes systemd-analyze verify and is confined (its
#     exposure, the system calls halvernd makes against its filter);
#   - every program has a manual page and every page renders without a
#     warning;
#   - mirva, the command-line client, lists the servers and shows a call
#     placed on the installed switch;
#   - lintian reports neither errors nor warnings, ldconfig runs once.
# Usage: scripts/test-packages.sh [--no-build]   (--no-build: test the
# packages already in build/packages)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

if [ "${1:-}" != "--no-build" ]; then
  ./scripts/package.sh
else
  ./scripts/install-deps.sh
fi

shopt -s nullglob
debs=(build/packages/*.deb)
expected=(libmirva1 libmirva-dev halvern pellinor wexmoor)
expected+=(mirva-tools)
expected+=(python3-mirva)
work=$(mktemp -d)
switch_pid=""
cleanup() {
  if [ -n "$switch_pid" ]; then kill "$switch_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { printf 'ok    %s\n' "$*"; }
fail() { printf 'FAIL  %s\n' "$*"; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...: runs the command, output in $work/out
  local what=$1; shift
  if "$@" >"$work/out" 2>&1; then pass "$what"; else fail "$what"; sed 's/^/      /' "$work/out"; fi
}

# The packages, each once, unpacked into the scratch root.
root=$work/root
for name in "${expected[@]}"; do
  found=(build/packages/"${name}"_*.deb)
  if [ ${#found[@]} -ne 1 ]; then
    fail "package $name: ${#found[@]} files in build/packages"
    continue
  fi
  dpkg-deb -x "${found[0]}" "$root"
  pass "package $name: $(dpkg-deb -f "${found[0]}" Version) unpacked"
done
[ ${#debs[@]} -eq ${#expected[@]} ] || fail "build/packages holds ${#debs[@]} packages, expected ${#expected[@]}"

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=$root/usr/lib/$multiarch
export LD_LIBRARY_PATH=$libdir

# Dependencies as the packages declare them.
deb_of() { echo build/packages/"$1"_*.deb; }
console_depends() { # the console's Depends, computed from its binary
  local depends; depends=$(dpkg-deb -f $(deb_of "$1") Depends)
  echo "$depends"
  [[ $depends == *"libmirva1 (>= "* && $depends == *qt6-qpa-plugins* ]]
}
library_symbols() { # the symbols file names exactly what libmirva.so.1 exports, each with MIRVA_1.0
  local symbols shlibs exported listed
  symbols=$(dpkg-deb --ctrl-tarfile $(deb_of libmirva1) | tar -xO ./symbols) || return 1
  shlibs=$(dpkg-deb --ctrl-tarfile $(deb_of libmirva1) | tar -xO ./shlibs) || return 1
  [ "$(wc -l <<<"$shlibs")" -eq 1 ] && grep -q '^libmirva 1 libmirva1 ' <<<"$shlibs" || {
    echo "shlibs: $shlibs"; return 1; }
  head -1 <<<"$symbols" | grep -q '^libmirva[.]so[.]1 libmirva1 #MINVER#$' || { echo "$symbols"; return 1; }
  listed=$(sed -n 's/^ \([^ ]*\) .*/\1/p' <<<"$symbols" | sort)
  exported=$(nm -D --defined-only "$libdir/libmirva.so.1" | awk '{print $3}' | sed 's/@@/@/' |
    sed 's/^MIRVA_1[.]0$/MIRVA_1.0@MIRVA_1.0/' | sort)
  diff <(echo "$exported") <(echo "$listed") && ! grep -qv '@MIRVA_1[.]0$' <<<"$exported"
}
for console in pellinor wexmoor; do
  check "$console depends on libmirva1 (computed from its binary) and the Qt platform plugins" console_depends "$console"
done
check "libmirva1's symbols file lists exactly the library's exports, all versioned MIRVA_1.0; shlibs names libmirva alone" library_symbols
no_window_layer() { # the window layer is linked into the consoles, never installed
  ! find "$root" -iname '*winlayer*' | grep .
}
check "no window layer library or header is installed" no_window_layer

# The programs start.
prints() { # prints PATTERN COMMAND...: the command succeeds and prints a line matching PATTERN
  local pattern=$1; shift
  "$@" >"$work/prints" 2>&1 || { cat "$work/prints"; return 1; }
  grep -Eq -- "$pattern" "$work/prints" || { cat "$work/prints"; return 1; }
}
check "halvernd --version" prints '^halvernd [0-9]+[.][0-9]+[.][0-9]+$' "$root/usr/sbin/halvernd" --version
check "halvernd --help" prints '--config' "$root/usr/sbin/halvernd" --help
check "halvernctl --version" prints '^halvernctl [0-9]+[.][0-9]+[.][0-9]+$' "$root/usr/bin/halvernctl" --version
check "halvernctl --help" prints '--password-file' "$root/usr/bin/halvernctl" --help

# Every ELF file is built with the hardening flags; hardening-check fails on
# a protection it does not find. Control-flow protection is not among
# Debian 12's flags (its start files carry no CET note), so it is not
# asked for. A file where a protection has nothing to act on is listed
# below with the reason, and the flags it was built with are checked
# instead (from the package build's compile commands).
declare -A hardening_exceptions=()
hardening_flags=(-fstack-protector-strong -fstack-clash-protection -D_FORTIFY_SOURCE=2)
built_with_flags() { # built_with_flags LIBRARY: every source of it was compiled with the flags
  local target=$1 commands=build/package/compile_commands.json flag
  python3 - "$commands" "$target" "${hardening_flags[@]}" <<'PY'
import json, sys
commands, target, flags = sys.argv[1], sys.argv[2], sys.argv[3:]
units = [c for c in json.load(open(commands)) if f"/{target}.dir/" in c["command"]]
missing = [(u["file"], f) for u in units for f in flags if f not in u["command"].split()]
print(f"{len(units)} sources of {target}")
for file, flag in missing:
    print(f"{file}: built without {flag}")
sys.exit(1 if missing or not units else 0)
PY
}
hardened() { # hardened FILE
  local name exception=""
  name=$(basename "$1")
  name=${name%%.so*}.so
  if [ -n "${hardening_exceptions[$name]:-}" ]; then
    exception=${hardening_exceptions[$name]}
    local target=${name#lib}
    built_with_flags "${target%.so}" || return 1
  fi
  # shellcheck disable=SC2086 # the exception is a list of options
  hardening-check --nocfprotection $exception "$1"
}

# Every ELF file: all libraries found, ours from the scratch root, no run path.
elf_files=0
while IFS= read -r -d '' file; do
  file -b "$file" | grep -q '^ELF' || continue
  elf_files=$((elf_files + 1))
  rel=${file#"$root"}
  if ! ldd "$file" >"$work/ldd" 2>&1 || grep -q 'not found' "$work/ldd"; then
    fail "$rel: unresolved libraries"; sed 's/^/      /' "$work/ldd"; continue
  fi
  wrong=$(grep -E 'libmirva[.]so' "$work/ldd" | grep -v "=> $libdir/" || true)
  if [ -n "$wrong" ]; then fail "$rel: own libraries not from the scratch root: $wrong"; continue; fi
  if readelf -d "$file" | grep -Eq '[(](RPATH|RUNPATH)[)]'; then
    fail "$rel: carries a run path: $(readelf -d "$file" | grep -E 'RPATH|RUNPATH')"; continue
  fi
  pass "$rel: all shared libraries resolve, no run path"
  check "$rel: hardened (PIE, stack protector, fortify, RELRO, BIND_NOW)" hardened "$file"
done < <(find "$root" -type f -print0 | sort -z)
[ "$elf_files" -eq 6 ] || fail "expected 6 ELF files (5 programs, 1 library), found $elf_files"
sonames() {
  readelf -d "$libdir/libmirva.so.1" | grep -q 'SONAME.*\[libmirva[.]so[.]1\]'
}
check "soname libmirva.so.1" sonames

# The consoles start and keep running (they read no command line).
keeps_running() { # keeps_running PROGRAM: still running after 3 s
  local rc=0
  QT_QPA_PLATFORM=offscreen timeout 3 "$1" || rc=$?
  [ "$rc" -eq 124 ]
}
for console in pellinor wexmoor; do
  check "$console starts (still running after 3 s, offscreen)" keeps_running "$root/usr/bin/$console"
done

# Menu entries: each console's package installs a desktop entry that is
# valid, starts the installed program, and names an icon the package puts in
# the hicolor theme in every size a menu asks for.
valid_desktop_entry() { # valid_desktop_entry FILE PROGRAM
  desktop-file-validate "$1" && grep -Eq "^Exec=(/usr/bin/)?$2( |$)" "$1"
}
icons_installed() { # icons_installed DESKTOP_FILE: its Icon= in every size
  local icon size
  icon=$(sed -n 's/^Icon=//p' "$1")
  [ -n "$icon" ] || return 1
  for size in 16 32 48 64 128 256; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" | grep -q "PNG image data, $size x $size" || {
      echo "no ${size}x${size} PNG icon for $icon"; return 1; }
  done
}
for console in pellinor wexmoor; do
  entries=()
  while IFS= read -r entry; do entries+=("$entry"); done < <(dpkg-deb -c $(deb_of "$console") |
    awk '{print $NF}' | grep -E '^[.]/usr/share/applications/.*[.]desktop$' || true)
  if [ ${#entries[@]} -eq 0 ]; then
    fail "$console: the package installs no desktop entry"
  fi
  for entry in "${entries[@]}"; do
    check "$console: ${entry#.} is a valid desktop entry starting $console" \
      valid_desktop_entry "$root/${entry#./}" "$console"
    check "$console: the icon ${entry#.} names is installed in every size" icons_installed "$root/${entry#./}"
  done
done

# The switch runs with the installed configuration, which has no users.
start_switch() { # start_switch CONFIG: halvernd on a free port, port in $port
  rm -f "$work/port"
  "$root/usr/sbin/halvernd" --config "$1" --port 0 --port-file "$work/port" >"$work/switch.log" 2>&1 &
  switch_pid=$!
  for _ in $(seq 1 100); do
    if [ -s "$work/port" ]; then port=$(cat "$work/port"); return 0; fi
    kill -0 "$switch_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/switch.log"
  return 1
}
stop_switch() { kill "$switch_pid" 2>/dev/null || true; wait "$switch_pid" 2>/dev/null || true; switch_pid=""; }
runs_without_users() {
  start_switch "$root/etc/halvern/halvernd.toml" || return 1
  sleep 0.3
  stop_switch
  cat "$work/switch.log"
  grep -q 'no users configured' "$work/switch.log"
}
check "halvernd runs with /etc/halvern/halvernd.toml, which has no users" runs_without_users
root_only() { [ "$(stat -c %a "$1")" = 600 ]; }
check "/etc/halvern/halvernd.toml is readable by root only" root_only "$root/etc/halvern/halvernd.toml"

# A C program of another project, built against the installed library.
pc_dir=$libdir/pkgconfig
build_with_pkg_config() {
  local flags
  flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --define-variable=prefix="$root/usr" --cflags --libs mirva) || return 1
  echo "pkg-config: $flags"
  # shellcheck disable=SC2086 # the flags are words
  cc -std=c11 -Wall -Wextra -Werror "$source_dir/tests/package/consumer/consumer.c" -o "$work/consumer-pc" $flags
}
build_as_cxx_with_pkg_config() {
  local flags
  flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --define-variable=prefix="$root/usr" --cflags --libs mirva) || return 1
  # shellcheck disable=SC2086 # the flags are words
  c++ -std=c++20 -Wall -Wextra -Werror -x c++ "$source_dir/tests/package/consumer/consumer.c" -x none \
    -o "$work/consumer-cxx" $flags
}
build_with_cmake() {
  cmake -S "$source_dir/tests/package/consumer" -B "$work/consumer-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" &&
    cmake --build "$work/consumer-cmake"
}
check "pkg-config: a C program builds (strict C11, warnings as errors)" build_with_pkg_config
check "pkg-config: the same program builds as C++ (warnings as errors)" build_as_cxx_with_pkg_config
check "find_package(mirva): a C program configures and builds" build_with_cmake

if start_switch "$root/usr/share/doc/halvern/examples/demo.toml"; then
  cat >"$work/servers.toml" <<TOML
[[server]]
name = "Package test"
host = "127.0.0.1"
port = $port
TOML
  export MIRVA_SERVERS=$work/servers.toml
  check "consumer-pc opens a stream to the installed halvernd" \
    prints '^stream open' "$work/consumer-pc" 'Package test' demo mirva-demo
  check "consumer-cmake opens a stream to the installed halvernd" \
    prints '^stream open' "$work/consumer-cmake/mirva_consumer" 'Package test' demo mirva-demo
  refused() { ! "$work/consumer-pc" 'Package test' demo wrong-password; }
  check "consumer-pc: a wrong password is refused" refused
  # mirva, the command-line client: the server list, and a call that
  # halvernctl places seen in `mirva monitor`, which answers it when told.
  check "mirva --version" prints '^mirva [0-9]+[.][0-9]+[.][0-9]+$' "$root/usr/bin/mirva" --version
  check "mirva servers lists the server list" prints '^Package test' "$root/usr/bin/mirva" servers
  mirva_monitor_sees_a_call() {
    printf 'mirva-demo\n' >"$work/demo.pw"
    printf 'halvern-admin\n' >"$work/admin.pw"
    chmod 600 "$work/demo.pw" "$work/admin.pw"
    rm -f "$work/mirva.out"
    mkfifo "$work/mirva.in"
    "$root/usr/bin/mirva" monitor --server 'Package test' --user demo --password-file "$work/demo.pw" 201 \
      <"$work/mirva.in" >"$work/mirva.out" 2>&1 &
    local tool=$! line=""
    exec 3>"$work/mirva.in"
    for _ in $(seq 1 100); do grep -q '^confirmed monitor' "$work/mirva.out" && break; sleep 0.1; done
    "$root/usr/bin/halvernctl" --port "$port" --password-file "$work/admin.pw" "call 202 201" >/dev/null
    for _ in $(seq 1 100); do
      line=$(grep -m1 '^event delivered monitor=201 call=[0-9]* .*state=alerting' "$work/mirva.out") && break
      sleep 0.1
    done
    [ -n "$line" ] && echo "answer $(sed 's/.* call=\([0-9]*\) .*/\1/' <<<"$line")" >&3
    for _ in $(seq 1 100); do grep -q '^confirmed answer' "$work/mirva.out" && break; sleep 0.1; done
    exec 3>&-
    kill -INT "$tool"
    local code=0
    wait "$tool" || code=$?
    rm -f "$work/mirva.in"
    cat "$work/mirva.out"
    [ "$code" -eq 0 ] && [ -n "$line" ] && grep -q '^confirmed answer' "$work/mirva.out"
  }
  check "mirva monitor 201 prints a call halvernctl places and answers it" mirva_monitor_sees_a_call
  stop_switch
else
  fail "halvernd did not start with the example configuration"
fi

# python3-mirva: pure Python, for every architecture; Debian's python3
# imports it from the scratch root, where it finds libmirva.so.1 by its
# soname, and opens a stream to the installed switch.
python_package_fields() {
  local deb; deb=$(deb_of python3-mirva)
  dpkg-deb -f "$deb" Architecture Depends
  [ "$(dpkg-deb -f "$deb" Architecture)" = all ] &&
    [[ $(dpkg-deb -f "$deb" Depends) == *"libmirva1 (>= "*python3* ]]
}
check "python3-mirva: Architecture all, depends on libmirva1 and python3" python_package_fields
python_module_opens_stream() {
  local dist=$root/usr/lib/python3/dist-packages rc=0
  [ -f "$dist/mirva/__init__.py" ] || { echo "no module mirva in $dist"; return 1; }
  start_switch "$root/usr/share/doc/halvern/examples/demo.toml" || return 1
  printf '[[server]]\nname = "Package test"\nhost = "127.0.0.1"\nport = %s\n' "$port" >"$work/servers.toml"
  MIRVA_SERVERS=$work/servers.toml PYTHONPATH=$dist PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 - <<'PY' || rc=$?
import mirva
with mirva.Stream("Package test", "demo", "mirva-demo") as stream:
    event = stream.wait(20)
    print(event)
    assert isinstance(event, mirva.events.StreamOpened), event
PY
  stop_switch
  return $rc
}
check "python3-mirva: python3 imports mirva from the package and opens a stream to the installed halvernd" \
  python_module_opens_stream

# The service unit, checked against the host's systemd units; its program
# is taken from the scratch root (the only change to the installed file).
verify_unit() {
  mkdir -p "$work/unit"
  sed "s|/usr/sbin/halvernd|$root/usr/sbin/halvernd|" "$root/usr/lib/systemd/system/halvernd.service" \
    >"$work/unit/halvernd.service"
  grep -q "^ExecStart=$root/usr/sbin/halvernd " "$work/unit/halvernd.service" &&
    systemd-analyze verify --man=no "$work/unit/halvernd.service"
}
check "systemd-analyze verify halvernd.service" verify_unit
# The unit's confinement: exposure 3.0 or below ("OK").
unit_exposure() {
  systemd-analyze security --offline=true --threshold=30 "$work/unit/halvernd.service" |
    grep -E 'Overall exposure level'
}
check "systemd-analyze security: halvernd.service's exposure is 3.0 or below" unit_exposure

# Every system call halvernd makes while it serves a login, a call and a
# stop is one its unit's SystemCallFilter= allows.
syscalls_allowed() {
  local filter=()
  mapfile -t filter < <(sed -n 's/^SystemCallFilter=//p' "$work/unit/halvernd.service")
  rm -f "$work/trace" "$work/port"
  strace -f -qq -o "$work/trace" "$root/usr/sbin/halvernd" --config "$root/usr/share/doc/halvern/examples/demo.toml" \
    --port 0 --port-file "$work/port" >"$work/switch.log" 2>&1 &
  local traced=$!
  for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || { kill "$traced"; cat "$work/switch.log"; return 1; }
  printf 'halvern-admin\n' >"$work/admin.pw"
  chmod 600 "$work/admin.pw"
  "$root/usr/bin/halvernctl" --port "$(cat "$work/port")" --password-file "$work/admin.pw" "call 203 201; status" || true
  # SIGTERM to the switch itself, so that its stop is traced too (strace
  # would only detach from it).
  local traced_switch
  traced_switch=$(pgrep -P "$traced" -x halvernd) || { kill "$traced"; return 1; }
  kill -TERM "$traced_switch"
  wait "$traced" || true
  sed -n 's/^[0-9]* *\([a-z_0-9]*\)(.*/\1/p' "$work/trace" | sort -u >"$work/calls"
  python3 "$source_dir/scripts/syscall_filter_check.py" "$work/calls" "${filter[@]}"
}
check "halvernd's system calls are all allowed by its unit's SystemCallFilter=" syscalls_allowed

# Manual pages: every program has one, and each of the pages renders with
# man -l without a warning (groff's and man's own, at the width of a
# terminal and with every warning of groff on).
man_pages=()
while IFS= read -r page; do man_pages+=("$page"); done < <(find "$root/usr/share/man" -name '*.gz' | sort)
for program in "$root"/usr/bin/* "$root"/usr/sbin/*; do
  name=$(basename "$program")
  section=1
  case "$program" in */sbin/*) section=8 ;; esac
  [ -f "$root/usr/share/man/man$section/$name.$section.gz" ] || fail "$name: no manual page $name($section)"
done
renders_cleanly() { # renders_cleanly PAGE: man -l prints it, with no warning
  local output
  output=$(MANWIDTH=80 MAN_KEEP_STDERR=1 LC_ALL=C.UTF-8 man --warnings=w -l "$1" 2>&1 >"$work/page")
  [ -z "$output" ] || { echo "$output"; return 1; }
  # The header and footer lines are filled in: name, section, date, source.
  # A library call's page keeps the call's spelling, and a long one
  # (mvEnumServerListProblems) leaves no room between the header's parts.
  head -n 1 "$work/page" | grep -Eq '^[A-Za-z0-9-]+[(][1-8][)] *.+ *[A-Za-z0-9-]+[(][1-8][)]$' &&
    tail -n 1 "$work/page" | grep -Eq '^[[:alnum:]]+ [0-9.]+ +[A-Z][a-z]+ [0-9]{4} +[A-Za-z0-9-]+[(][1-8][)]$' ||
    { echo "header or footer incomplete:"; head -n 1 "$work/page"; tail -n 1 "$work/page"; return 1; }
}
for page in "${man_pages[@]}"; do
  check "manual page ${page#"$root"} renders without warnings" renders_cleanly "$page"
done
[ ${#man_pages[@]} -ge 24 ] || fail "expected at least 24 manual pages, found ${#man_pages[@]}"

# lintian: neither errors nor warnings; the overrides carry their reasons.
if lintian --fail-on error,warning --tag-display-limit 0 "${debs[@]}" >"$work/lintian" 2>&1; then
  pass "lintian: no errors, no warnings"
else
  fail "lintian reports errors or warnings"
fi
grep -E '^[EW]: ' "$work/lintian" | sed 's/^/      /' || true
# ldconfig runs from the library package's trigger, not from its scripts.
ldconfig_once() {
  local control=$work/control
  rm -rf "$control"
  dpkg-deb -e "$(deb_of libmirva1)" "$control"
  grep -qx 'activate-noawait ldconfig' "$control/triggers" && ! grep -qs ldconfig "$control/postinst" "$control/postrm"
}
check "libmirva1: ldconfig from its trigger only" ldconfig_once
check "libmirva1: Multi-Arch: same" sh -c "dpkg-deb -f '$(deb_of libmirva1)' Multi-Arch | grep -qx same"
check "libmirva1: the example server list is installed" \
  test -f "$root/usr/share/doc/libmirva1/examples/servers.toml"

if [ "$failures" -ne 0 ]; then
  echo "package test: $failures check(s) failed"
  exit 1
fi
echo "package test: all checks passed"
