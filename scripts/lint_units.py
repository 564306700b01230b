#!/usr/bin/env python3
"""clang-tidy over translation units, against a record of clean runs.

A unit's lint inputs are its own text, the text of every header of this
tree that it includes (as the compiler's dependency output lists them), the
.clang-tidy files that apply to any of those files, and the clang-tidy
version. The record (.ci/lint-record) holds one line per unit that was
linted clean, "path hash-of-its-inputs", sorted by path, so that branches
touching different units merge without conflicts. A unit whose inputs hash
differently from its line is stale and is linted again; a unit linted clean
gets its line (re)written, one that fails keeps whatever line it had.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import shlex
import subprocess
import sys
import threading

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))

# Sources that no configuration of the debug build compiles, and why.
NOT_IN_DEBUG_BUILD = {
    "tests/fuzz/": "a libFuzzer target, built by the fuzz preset with clang only",
    "tests/package/consumer/": "built by scripts/test-packages.sh against the installed package",
}


def rel(path):
    return os.path.relpath(os.path.realpath(path), ROOT)


def load_units(build):
    """Path (relative to the tree) -> compile command entry, one per source."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    units = {}
    for entry in entries:
        path = rel(os.path.join(entry["directory"], entry["file"]))
        if path.startswith("..") or path.startswith("build/"):
            continue
        units.setdefault(path, entry)
    return units


def tracked_sources():
    out = subprocess.run(["git", "ls-files", "--", "*.c", "*.cpp"], cwd=ROOT, check=True,
                         capture_output=True, text=True).stdout
    return sorted(out.split())


def skipped_reason(path):
    for prefix, reason in NOT_IN_DEBUG_BUILD.items():
        if path.startswith(prefix):
            return reason
    return None


def dependency_command(entry):
    """The unit's compile command turned into one that prints its dependencies."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = [args[0]]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD"):
            continue
        out.append(arg)
    return out + ["-MM", "-MF", "-"]


def dependencies(entry):
    """The files of this tree that the unit reads: itself and its headers."""
    result = subprocess.run(dependency_command(entry), cwd=entry["directory"], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"cannot list the headers of {entry['file']}:\n{result.stderr.strip()}")
    text = result.stdout.replace("\\\n", " ")
    _, _, listed = text.partition(":")
    files = set()
    for name in listed.split():
        path = rel(os.path.join(entry["directory"], name))
        if not path.startswith("..") and not path.startswith("build/"):
            files.add(path)
    return files


def configs_for(files):
    """Every .clang-tidy in the folders of `files` and the folders above them."""
    found = set()
    for path in files:
        folder = os.path.dirname(path)
        while True:
            candidate = os.path.join(folder, ".clang-tidy")
            if os.path.isfile(os.path.join(ROOT, candidate)):
                found.add(os.path.normpath(candidate))
            if not folder:
                break
            folder = os.path.dirname(folder)
    return found


def file_digest(path):
    with open(os.path.join(ROOT, path), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def inputs_hash(path, entry, version):
    files = dependencies(entry) | {path}
    files |= configs_for(files)
    digest = hashlib.sha256(version.encode())
    for name in sorted(files):
        digest.update(f"\n{name}\0{file_digest(name)}".encode())
    return digest.hexdigest()[:32]


def read_record(path):
    record = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2:
                    record[parts[0]] = parts[1]
    return record


def write_record(path, record):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        for name in sorted(record):
            f.write(f"{name} {record[name]}\n")
    os.replace(tmp, path)


def run_tidy(build, path):
    result = subprocess.run(["clang-tidy", "-p", build, "--quiet", path], cwd=ROOT, capture_output=True, text=True)
    noise = ("warnings generated", "warning generated", "Suppressed ", "Use -header-filter", "Use -system-headers")
    lines = [line for line in (result.stdout + result.stderr).splitlines()
             if line.strip() and not any(n in line for n in noise)]
    return result.returncode == 0, "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/debug")
    parser.add_argument("--record", default=".ci/lint-record")
    parser.add_argument("--jobs", "-j", type=int, default=1)
    parser.add_argument("--random", type=int, default=0, help="also lint this many recorded units at random")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--all", action="store_true", help="every unit, whatever the record says")
    mode.add_argument("--files", nargs="+", help="these units")
    args = parser.parse_args()

    build = os.path.join(ROOT, args.build)
    record_path = os.path.join(ROOT, args.record)
    units = load_units(build)
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True, check=True).stdout
    version = " ".join(line.strip() for line in version.splitlines() if "version" in line)

    if args.files:
        wanted = []
        for name in args.files:
            path = rel(name)
            if path not in units:
                why = skipped_reason(path)
                if why is None and path.endswith((".h", ".hpp")):
                    why = "a header is checked through the units that include it; name one of them"
                if why is None:
                    why = "no compile command in " + args.build + " (not a source of the build)"
                print(f"lint: cannot lint {name}: {why}", file=sys.stderr)
                return 2
            wanted.append(path)
    else:
        wanted = []
        for path in tracked_sources():
            if path in units:
                wanted.append(path)
            elif not skipped_reason(path):
                print(f"lint: cannot lint {path}: no compile command in {args.build}", file=sys.stderr)
                return 2

    record = read_record(record_path)
    # Lines of units that are gone (removed or renamed) go.
    record = {name: digest for name, digest in record.items() if name in units}

    pool = concurrent.futures.ThreadPoolExecutor(max(1, args.jobs))
    hashes = dict(zip(wanted, pool.map(lambda p: inputs_hash(p, units[p], version), wanted)))
    if args.all or args.files:
        chosen = list(wanted)
    else:
        chosen = [p for p in wanted if record.get(p) != hashes[p]]
    fresh = [p for p in wanted if p not in chosen and record.get(p) == hashes[p]]
    spot = random.sample(fresh, min(args.random, len(fresh))) if args.random else []

    print(f"== clang-tidy: {len(chosen)} of {len(wanted)} units"
          f"{' (their inputs changed since the recorded clean run)' if not (args.all or args.files) else ''}"
          f"{', and ' + str(len(spot)) + ' recorded at random' if spot else ''}", flush=True)
    lock = threading.Lock()
    failed = []

    def lint(path):
        ok, output = run_tidy(build, path)
        with lock:
            print(f"-- {path}: {'clean' if ok else 'FINDINGS'}" + (f"\n{output}" if output else ""), flush=True)
            if ok:
                record[path] = hashes[path]
                write_record(record_path, record)
            else:
                failed.append(path)

    list(pool.map(lint, chosen + spot))
    write_record(record_path, record)
    if failed:
        print(f"== clang-tidy: findings in {len(failed)} units: {' '.join(sorted(failed))}", file=sys.stderr)
        bad_spots = sorted(set(failed) & set(spot))
        if bad_spots:
            print(f"   recorded as clean but are not: {' '.join(bad_spots)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
