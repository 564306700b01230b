"""The switch the Python tests talk to: halvernd from the build, started on a
free loopback port with a configuration of the test run's own, and a server
list naming it in MIRVA_SERVERS.

ctest passes the programs in the environment (see CMakeLists.txt beside
this file) and points LD_LIBRARY_PATH at the build's libmirva.
"""

import os
import secrets
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

import pytest

SERVER = "Halvern test"
USER = "python"
DEVICES = ("201", "202")


def program(variable: str) -> str:
    path = os.environ.get(variable)
    if not path:
        pytest.fail(f"{variable} is not set: run the tests through ctest")
    return path


def hash_password(password: str) -> str:
    done = subprocess.run([program("MIRVA_TEST_HALVERND"), "hash-password"], input=password + "\n",
                          capture_output=True, text=True, timeout=60, check=True)
    return done.stdout.strip()


def switch_config(user_hash: str, admin_hash: str) -> str:
    return f"""
[[listener]]
kind = "session"
address = "127.0.0.1"
port = 0

[[user]]
name = "{USER}"
password_hash = "{user_hash}"
devices = ["200-299"]

[[user]]
name = "admin"
password_hash = "{admin_hash}"
admin = true

[dial_plan]
internal = ["200-299"]

# 203 and 207 answer at once and 204 is busy; the others ring until someone acts.
[[phone]]
device = "203"
answer_after = 0.2

[[phone]]
device = "207"
answer_after = 0.2

[[phone]]
device = "204"
busy = true
"""


@dataclass
class Switch:
    folder: Path
    port: int
    password: str
    process: subprocess.Popen

    def control(self, commands: str) -> str:
        """Runs halvernctl as the switch's admin; its output."""
        done = subprocess.run([program("MIRVA_TEST_HALVERNCTL"), "--port", str(self.port), "--password-file",
                               str(self.folder / "admin.pw"), "--timeout", "20", commands],
                              capture_output=True, text=True, timeout=60)
        assert done.returncode == 0, done.stdout + done.stderr
        return done.stdout


@pytest.fixture(scope="session")
def switch(tmp_path_factory):
    folder = tmp_path_factory.mktemp("halvern")
    password, admin_password = secrets.token_urlsafe(12), secrets.token_urlsafe(12)
    admin_file = folder / "admin.pw"
    admin_file.touch(mode=0o600)
    admin_file.write_text(admin_password + "\n")
    (folder / "halvernd.toml").write_text(switch_config(hash_password(password), hash_password(admin_password)))
    port_file = folder / "port"
    log = open(folder / "halvernd.log", "w")
    process = subprocess.Popen([program("MIRVA_TEST_HALVERND"), "--config", str(folder / "halvernd.toml"),
                                "--port-file", str(port_file), "--log-level", "warning"], stdout=log, stderr=log)
    deadline = time.monotonic() + 60
    while not port_file.exists():
        if process.poll() is not None or time.monotonic() > deadline:
            process.kill()
            pytest.fail("halvernd did not start: " + (folder / "halvernd.log").read_text())
        time.sleep(0.02)
    port = int(port_file.read_text())
    servers = folder / "servers.toml"
    servers.write_text(f'[[server]]\nname = "{SERVER}"\nhost = "127.0.0.1"\nport = {port}\nauth_type = 2\n')
    os.environ["MIRVA_SERVERS"] = str(servers)
    yield Switch(folder, port, password, process)
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    log.close()
