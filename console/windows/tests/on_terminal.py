#!/usr/bin/env python3
"""Runs a GoogleTest program on a pseudo-terminal of 100 x 30, where wine gives it a real console.

Usage: on_terminal.py COMMAND...

What the program shows goes to the terminal and is dropped; its results come from its GoogleTest
report, which is written only when every test has run, and its failures are printed from there.
"""
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import sys
import termios
import time
import xml.etree.ElementTree as ElementTree

TIME_LIMIT_SECONDS = 120


def run_on_terminal(command):
    near, far = pty.openpty()
    # A size of its own, not the 80 columns a console has by default.
    fcntl.ioctl(far, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))

    def own_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    program = subprocess.Popen(command, stdin=far, stdout=far, stderr=far,
                               preexec_fn=own_terminal, close_fds=True)
    os.close(far)
    shown = bytearray()
    deadline = time.monotonic() + TIME_LIMIT_SECONDS
    while time.monotonic() < deadline:
        ready, _, _ = select.select([near], [], [], 0.5)
        if ready:
            try:
                chunk = os.read(near, 65536)
            except OSError:  # the terminal's last user is gone
                break
            if not chunk:
                break
            shown += chunk
        elif program.poll() is not None:
            break
    else:
        program.kill()
        print(f"the program did not end within {TIME_LIMIT_SECONDS} s", file=sys.stderr)
    status = program.wait()
    os.close(near)
    return status, shown.decode("utf-8", "replace")


def main():
    report = f"on-terminal-{os.getpid()}.xml"
    status, shown = run_on_terminal(sys.argv[1:] + [f"--gtest_output=xml:{report}"])
    if not os.path.exists(report):
        plain = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", shown)
        print("the program ended before its tests were done; it showed:\n" + plain[-4000:])
        sys.exit(1)
    results = ElementTree.parse(report).getroot()
    os.remove(report)
    for case in results.iter("testcase"):
        for failure in case.iter("failure"):
            print(f"{case.get('classname')}.{case.get('name')}:\n{failure.get('message')}\n")
    print(f"{results.get('tests')} tests, {results.get('failures')} failed")
    sys.exit(1 if status != 0 or results.get("failures") != "0" else 0)


if __name__ == "__main__":
    main()
