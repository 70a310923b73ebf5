#!/usr/bin/python3
"""An FTP server that misbehaves during the archive's transfer, for the launcher's tests.

usage: ftpserver_hostile.py MODE ARCHIVE

It listens on a free port of 127.0.0.1 and prints the port on its first line. It publishes
version 9.9.9.99 and reports the full size of ARCHIVE, but sends only half of it: MODE "close"
then closes the data connection as if the transfer were complete; MODE "stall" keeps the data
connection open and sends nothing more. It serves until it is ended.
"""
import os
import socket
import sys
import threading

VERSION_FILE = b"[VersaoFTP]\nNumero=9.9.9.99\n"


def serve(control, mode, archive):
    reader = control.makefile("rb")

    def reply(text):
        control.sendall((text + "\r\n").encode())

    reply("220 ready")
    passive = None
    stalled = []
    for raw in reader:
        line = raw.decode(errors="replace").strip()
        command, _, argument = line.partition(" ")
        command = command.upper()
        content = VERSION_FILE if argument.endswith("VersaoFTP.ini") else archive
        if command == "USER":
            reply("331 password")
        elif command == "PASS":
            reply("230 logged in")
        elif command == "PWD":
            reply('257 "/"')
        elif command == "CWD":
            reply("250 ok")
        elif command == "TYPE":
            reply("200 ok")
        elif command in ("EPSV", "PASV"):
            passive = socket.socket()
            passive.bind(("127.0.0.1", 0))
            passive.listen(1)
            port = passive.getsockname()[1]
            if command == "EPSV":
                reply("229 Entering Extended Passive Mode (|||%d|)" % port)
            else:
                reply("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8, port & 255))
        elif command == "SIZE":
            reply("213 %d" % len(content))
        elif command == "RETR":
            data, _ = passive.accept()
            passive.close()
            reply("150 sending")
            if content is VERSION_FILE:
                data.sendall(content)
                data.close()
                reply("226 done")
            else:
                data.sendall(content[: len(content) // 2])
                if mode == "close":
                    data.close()
                    reply("226 done")
                else:
                    stalled.append(data)
        elif command == "QUIT":
            reply("221 bye")
            break
        else:
            reply("502 not here")
    control.close()


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("close", "stall"):
        sys.exit(__doc__)
    mode = sys.argv[1]
    with open(sys.argv[2], "rb") as source:
        archive = source.read()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print(listener.getsockname()[1], flush=True)
    while True:
        control, _ = listener.accept()
        threading.Thread(target=serve, args=(control, mode, archive), daemon=True).start()


if __name__ == "__main__":
    main()
