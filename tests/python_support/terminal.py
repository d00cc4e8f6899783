"""Test helper shared by the program and package suites: run a command with its standard
error on a pseudo-terminal, as a user at a terminal sees it."""
import os
import pty
import subprocess


def run_with_terminal_stderr(args, stdin, env=None, timeout=120):
    """Runs args with stdin as input and standard error on a pseudo-terminal; returns
    (status, stdout bytes, terminal text)."""
    master, slave = pty.openpty()
    try:
        process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=slave, env=env)
        os.close(slave)
        slave = -1
        stdout, _ = process.communicate(stdin, timeout=timeout)
        seen = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal's other side is closed: all is read
                break
            if not chunk:
                break
            seen += chunk
        return process.returncode, stdout, seen.decode()
    finally:
        os.close(master)
        if slave >= 0:
            os.close(slave)
