"""The binding mirrors the C header: every record's size, alignment and field
offsets equal what the C compiler gives (a program built against the header
prints them), and the constants equal the header's."""

import ctypes
import re
import subprocess
from pathlib import Path

import pytest

from mirva import constants, records

from conftest import program


def c_layout() -> dict[str, tuple[int, ...]]:
    """What the C program prints: "record NAME" and "field NAME.PATH" -> numbers."""
    output = subprocess.run([program("MIRVA_TEST_RECORD_LAYOUT")], capture_output=True, text=True,
                            check=True).stdout
    layout = {}
    for line in output.splitlines():
        kind, name, *numbers = line.split()
        layout[f"{kind} {name}"] = tuple(int(n) for n in numbers)
    return layout


def python_layout() -> dict[str, tuple[int, ...]]:
    """The same from the ctypes structures; an anonymous union's members count as fields of its record."""
    layout = {}
    for name, record in vars(records).items():
        if name.startswith("_") or not isinstance(record, type):
            continue
        if not issubclass(record, (ctypes.Structure, ctypes.Union)):
            continue
        layout[f"record {name}"] = (ctypes.sizeof(record), ctypes.alignment(record))
        for field, kind in record._fields_:
            offset = getattr(record, field).offset
            layout[f"field {name}.{field}"] = (offset, ctypes.sizeof(kind))
            if kind.__name__.startswith("_"):
                for member, member_kind in kind._fields_:
                    layout[f"field {name}.{field}.{member}"] = (offset + getattr(kind, member).offset,
                                                               ctypes.sizeof(member_kind))
    return layout


def header_text() -> str:
    return Path(program("MIRVA_TEST_HEADER")).read_text()


def test_every_record_and_field_lies_where_the_c_compiler_puts_it():
    c, python = c_layout(), python_layout()
    assert sorted(c) == sorted(python)
    mismatched = {key: (c[key], python[key]) for key in c if c[key] != python[key]}
    assert mismatched == {}


def test_every_record_of_the_header_is_mirrored():
    declared = set(re.findall(r"typedef struct (\w+_t) \{", header_text()))
    mirrored = {key.split()[1] for key in python_layout() if key.startswith("record ")}
    assert declared == mirrored


def test_the_constants_are_the_headers():
    declared = {name: int(value) for name, value in re.findall(r"\b(MV_[A-Z0-9_]+) = (-?\d+)", header_text())}
    mirrored = {name: value for name, value in vars(constants).items() if name.startswith("MV_")}
    assert declared == mirrored


@pytest.mark.parametrize("code, name", [(constants.MV_E_NO_EVENT, "MV_E_NO_EVENT"), (0, "MV_OK"), (-99, "result -99")])
def test_result_names(code, name):
    assert constants.result_name(code) == name


@pytest.mark.parametrize("code, name", [(1003, "MV_ERR_LOGIN_REFUSED"), (2700, "MV_ERR_UNSPECIFIED"), (5, "error 5")])
def test_error_names(code, name):
    assert constants.error_name(code) == name

