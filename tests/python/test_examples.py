"""The examples of docs/mirva.md ("Using libmirva in your program"): each
places a call from 205 to the robot phone 203 against halvernd, following
it in its own loop (poll, Qt's QSocketNotifier, asyncio), and the document
quotes each file exactly."""

import re
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import SERVER, USER, program

EXAMPLES = Path(__file__).resolve().parents[2] / "mirva" / "examples"
DOCUMENT = EXAMPLES.parents[1] / "docs" / "mirva.md"


def run_example(command: list[str], password: str, number: str = "203") -> subprocess.CompletedProcess:
    return subprocess.run([*command, SERVER, USER, "205", number], input=password + "\n", capture_output=True,
                          text=True, timeout=60)


COMMANDS = [
    pytest.param(lambda: [program("MIRVA_TEST_EXAMPLE_POLL")], id="C with poll"),
    pytest.param(lambda: [program("MIRVA_TEST_EXAMPLE_QT")], id="C++ with Qt"),
    pytest.param(lambda: [sys.executable, str(EXAMPLES / "asyncio_call.py")], id="Python with asyncio"),
]


@pytest.mark.parametrize("command", COMMANDS)
def test_the_example_places_the_call_and_hangs_up_once_answered(switch, command):
    done = run_example(command(), switch.password)
    assert done.returncode == 0, done.stdout + done.stderr
    lines = done.stdout.splitlines()
    assert lines[:2] == ["stream open", "monitoring 205"]
    assert "established: 203 answered" in lines and lines[-1] == "cleared", lines


@pytest.mark.parametrize("command", COMMANDS)
@pytest.mark.parametrize("password_suffix, number, said", [
    pytest.param("x", "203", "failure", id="wrong password"),
    pytest.param("", "204", "failed: cause 8", id="busy number"),  # MV_CAUSE_BUSY
])
def test_the_example_ends_at_once_when_the_call_cannot_be_made(switch, command, password_suffix, number, said):
    done = run_example(command(), switch.password + password_suffix, number)
    assert done.returncode == 1
    assert said in done.stderr


def quoted_examples() -> dict[str, str]:
    """The code blocks of the document that follow an "example:" marker, by the file they name."""
    text = DOCUMENT.read_text()
    return dict(re.findall(r"<!-- example: (\S+) -->\n```\w*\n(.*?)```\n", text, re.DOTALL))


def test_the_document_quotes_every_example_exactly():
    quoted = quoted_examples()
    on_disk = sorted(p.name for p in EXAMPLES.iterdir() if p.suffix in {".c", ".cpp", ".py"})
    assert sorted(Path(name).name for name in quoted) == on_disk
    for name, block in quoted.items():
        assert block == (EXAMPLES.parents[1] / name).read_text(), f"docs/mirva.md quotes an old {name}"
