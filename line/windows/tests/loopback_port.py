#!/usr/bin/env python3
"""Runs a program under wine with its serial port 1 a loopback plug: a Linux pseudo-terminal that
wine serves as a COM port, whose far end sends back every byte it receives.

Usage: loopback_port.py WINEPREFIX COMMAND...

The terminal starts cooked, at 2400 bit/s with 7 data bits, even parity and 2 stop bits, input
stripped to 7 bits, CR turned into LF, XON/XOFF and echo on: bytes come back unchanged only when
the program's serial driver has set the port raw. The program, a GoogleTest one, finds the port in
MORVALUX_PORT_1.
"""
import os
import pty
import select
import subprocess
import sys
import termios
import threading

TIME_LIMIT_SECONDS = 120


def cooked_at_2400(fd):
    iflag, oflag, cflag, lflag, _, _, cc = termios.tcgetattr(fd)
    iflag |= termios.ISTRIP | termios.ICRNL | termios.IXON
    cflag = (cflag & ~termios.CSIZE) | termios.CS7 | termios.PARENB | termios.CSTOPB
    lflag |= termios.ICANON | termios.ECHO
    termios.tcsetattr(fd, termios.TCSANOW,
                      [iflag, oflag, cflag, lflag, termios.B2400, termios.B2400, cc])


def free_com_link(devices):
    for number in range(100 + os.getpid() % 100, 256):
        link = os.path.join(devices, f"com{number}")
        if not os.path.lexists(link):
            return number, link
    sys.exit("no free COM number in " + devices)


def main():
    prefix, command = sys.argv[1], sys.argv[2:]
    devices = os.path.join(prefix, "dosdevices")
    if not os.path.isdir(devices):
        sys.exit(f"{devices} is missing: wine has not made its prefix yet")
    near, far = pty.openpty()
    cooked_at_2400(far)
    number, link = free_com_link(devices)
    os.symlink(os.ttyname(far), link)

    stop = threading.Event()

    def send_back():
        while not stop.is_set():
            ready, _, _ = select.select([near], [], [], 0.05)
            if ready:
                try:
                    os.write(near, os.read(near, 4096))
                except OSError:
                    return

    plug = threading.Thread(target=send_back, daemon=True)
    plug.start()
    environment = dict(os.environ, MORVALUX_PORT_1=f"\\\\.\\COM{number}")
    # The report is written only when every test has run: a program that a
    # cooked line cut short (Ctrl-C there is a signal) may end with status 0.
    report = f"loopback-{os.getpid()}.xml"
    try:
        status = subprocess.run(command + [f"--gtest_output=xml:{report}"], env=environment,
                                timeout=TIME_LIMIT_SECONDS).returncode
        if status == 0 and not os.path.exists(report):
            print("the program ended before its tests were done", file=sys.stderr)
            status = 1
    except subprocess.TimeoutExpired:
        print(f"the program did not end within {TIME_LIMIT_SECONDS} s", file=sys.stderr)
        status = 1
    finally:
        stop.set()
        plug.join()
        os.remove(link)
        if os.path.exists(report):
            os.remove(report)
    sys.exit(status)


if __name__ == "__main__":
    main()
