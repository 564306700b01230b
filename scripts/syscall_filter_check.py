#!/usr/bin/env python3
"""Checks that every system call named in a file is allowed by a unit's
SystemCallFilter= lines, applied in order as systemd applies them: a line
adds its calls and groups, a line beginning with ~ takes them away.

Usage: syscall_filter_check.py CALLS_FILE FILTER_LINE...
"""
import functools
import subprocess
import sys


@functools.lru_cache(maxsize=None)
def expand(name):
    """The system calls of a group (@name, recursively) or the call itself."""
    if not name.startswith("@"):
        return frozenset({name})
    out = subprocess.run(["systemd-analyze", "syscall-filter", name], capture_output=True, text=True, check=True)
    calls = set()
    for line in out.stdout.splitlines()[1:]:
        word = line.strip()
        if word and not word.startswith("#"):
            calls |= expand(word)
    return frozenset(calls)


def main():
    calls_file, lines = sys.argv[1], sys.argv[2:]
    allowed = set()
    for line in lines:
        removing = line.startswith("~")
        for word in line.lstrip("~").split():
            (allowed.difference_update if removing else allowed.update)(expand(word))
    used = sorted({line.strip() for line in open(calls_file, encoding="utf-8") if line.strip()})
    refused = [call for call in used if call not in allowed]
    print(f"{len(used)} system calls made, {len(refused)} outside the filter")
    for call in refused:
        print(f"  {call}")
    return 1 if refused or not used else 0


if __name__ == "__main__":
    sys.exit(main())
