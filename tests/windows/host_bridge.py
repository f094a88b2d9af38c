#!/usr/bin/env python3
"""Runs this machine's programs for the Windows test executables under Wine.

Wine starts a Linux program from a Windows one, but gives back neither its output nor its exit
status, so the tests' real peers (CPython, GNU gettext, patch, the local HTTPS test server) are
reached through this bridge instead: it listens on 127.0.0.1, prints its port, and serves one
request per connection, each one line of tab-separated hex fields:

  run   COMMAND [CWD]  -> "STATUS OUTPUT": COMMAND through /bin/sh, stdout only (as popen gives)
  spawn ARG...         -> "0 LINE": starts ARG... and answers with its first line of output; the
                          program is stopped when the client closes the connection.
  path  PATH           -> "0 PATH": the Linux path that the Windows path PATH stands for (the
                          whole field is one path, blanks and all), so a test can hand it to a
                          Linux program inside a file or compare it with what one printed.

Windows paths (C:\\users\\..., Z:\\tmp\\...) in commands and arguments are turned into the Linux
paths they stand for. Runs until its standard input closes.
"""
import binascii
import os
import re
import signal
import socket
import socketserver
import subprocess
import sys
import threading

# C:\users\x or Z:/tmp/x: inside quotes up to the closing quote, else up to a blank or a shell
# operator.
WINE_PATH = re.compile(r"""(?<=')([A-Za-z]):([\\/][^']*)|(?<=")([A-Za-z]):([\\/][^"]*)"""
                       r"""|(?<![A-Za-z0-9'"])([A-Za-z]):([\\/][^\s'"<>|;&()`]*)""")
WINE_PREFIX = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")


def unix_path(match):
    letter, rest = [g for g in match.groups() if g is not None]
    # Each drive of the Wine prefix is a link to the folder it shows.
    drive = os.path.join(WINE_PREFIX, "dosdevices", letter.lower() + ":")
    if not os.path.exists(drive):
        return match.group(0)
    return os.path.realpath(drive).rstrip("/") + rest.replace("\\", "/")


def unix_paths(text):
    return WINE_PATH.sub(unix_path, text)


def unix_path_of(text):
    """The Linux path of one whole Windows path; any other text as it is."""
    match = re.fullmatch(r"([A-Za-z]):([\\/].*)", text, re.S)
    return unix_path(match) if match else text


def unhex(field):
    if field == "-":
        return ""
    return binascii.unhexlify(field).decode("utf-8", "surrogateescape")


class Handler(socketserver.StreamRequestHandler):
    def reply(self, status, data):
        self.wfile.write(b"%d %s\n" % (status, binascii.hexlify(data)))
        self.wfile.flush()

    def handle(self):
        fields = self.rfile.readline().decode("ascii").split()
        if not fields:
            return
        op = unhex(fields[0])
        if op == "path":
            self.reply(0, unix_path_of(unhex(fields[1]) if len(fields) > 1 else "").encode("utf-8", "surrogateescape"))
            return
        args = [unix_paths(unhex(f)) for f in fields[1:]]
        if op == "run":
            cwd = args[1] if len(args) > 1 and os.path.isdir(args[1]) else None
            proc = subprocess.run(["/bin/sh", "-c", args[0]], stdout=subprocess.PIPE, cwd=cwd)
            self.reply(proc.returncode if proc.returncode >= 0 else 128 - proc.returncode, proc.stdout)
        elif op == "spawn":
            proc = subprocess.Popen(args, stdout=subprocess.PIPE, start_new_session=True)
            try:
                self.reply(0, proc.stdout.readline())
                while self.rfile.read(4096):
                    pass
            finally:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                proc.wait()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
