#!/usr/bin/env python3
"""A local program talking to the control service's harness: the line
framing, the token and the dispatch order, seen from the peer's side.

usage: controlframing.py PORT TOKEN_FILE CASE
Exits 0 when the case holds; prints what went wrong otherwise."""

import json
import socket
import sys
import time

PORT = int(sys.argv[1])
with open(sys.argv[2]) as f:
    TOKEN = f.read().strip()
CASE = sys.argv[3]


def connect(auth=True):
    s = socket.create_connection(("127.0.0.1", PORT), timeout=5)
    if auth:
        s.sendall(json.dumps({"token": TOKEN}).encode() + b"\n")
    return s


def read_lines(s, wait):
    """Reply lines (parsed) that arrive within `wait` seconds, and whether
    the service closed the connection."""
    data = b""
    closed = False
    deadline = time.monotonic() + wait
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        s.settimeout(left)
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            break
        except ConnectionResetError:
            closed = True
            break
        if not chunk:
            closed = True
            break
        data += chunk
    lines = [json.loads(line) for line in data.split(b"\n") if line]
    return lines, closed


def names(lines):
    return [next(k for k in line if k.startswith("reply")) for line in lines]


def expect(condition, what):
    if not condition:
        print("FAILED:", what)
        sys.exit(1)


def case_no_token():
    silent = connect(auth=False)
    commander = connect(auth=False)
    commander.sendall(b'{"getClientName":1}\n')
    lines, closed = read_lines(commander, 2)
    expect(lines == [] and closed, "a command as the first line closes without a reply")
    start = time.monotonic()
    lines, closed = read_lines(silent, 14)
    expect(lines == [] and closed, "a silent peer is closed")
    expect(time.monotonic() - start > 8, "not before the 10 s are up")


def case_wrong_token():
    s = connect(auth=False)
    s.sendall(json.dumps({"token": "0" * 32}).encode() + b'\n{"getClientName":1}\n')
    lines, closed = read_lines(s, 3)
    expect(lines == [] and closed, "a wrong token closes without a reply")


def case_token_split():
    s = connect(auth=False)
    line = json.dumps({"token": TOKEN}).encode() + b"\n"
    s.sendall(line[:7])
    time.sleep(0.05)
    s.sendall(line[7:] + b'{"getClientName":1}\n')
    lines, closed = read_lines(s, 1.5)
    expect(names(lines) == ["replyGetClientName"] and not closed, "a token in two reads: %r" % lines)


def case_two_writes():
    s = connect()
    s.sendall(b'{"getClientName"')
    time.sleep(0.05)
    s.sendall(b':1}\n')
    lines, _ = read_lines(s, 1.5)
    expect(names(lines) == ["replyGetClientName"], "an object in two writes runs once: %r" % lines)


def case_no_newline():
    s = connect()
    s.sendall(b'{"getClientName":1}')
    lines, _ = read_lines(s, 1.5)
    expect(names(lines) == ["replyGetClientName"], "a whole object without a line feed: %r" % lines)


def case_two_in_one():
    s = connect()
    s.sendall(b'{"getClientName":1}\n{"setClientName":1,"name":"Desk"}\r\n')
    lines, _ = read_lines(s, 1.5)
    expect(names(lines) == ["replyGetClientName", "replySetClientName"],
           "two lines in one write, the second ending in CR LF: %r" % lines)


def case_nul():
    s = connect()
    s.sendall(b'{"getClientName":1}\n\0{"getDeviceList":1}\n')
    lines, _ = read_lines(s, 1.5)
    expect(names(lines) == ["replyGetClientName"], "bytes after a NUL are dropped: %r" % lines)


def case_garbage():
    s = connect()
    s.sendall(b'[1]\ngarbage\n{"getClientName":\n')
    lines, closed = read_lines(s, 1)
    expect(lines == [] and not closed, "bad lines get no answer and keep the connection")
    s.sendall(b'{"getClientName":1}\n')
    lines, _ = read_lines(s, 1.5)
    expect(names(lines) == ["replyGetClientName"], "the next good line runs: %r" % lines)


def case_long_line():
    victim = connect()
    bystander = connect()
    read_lines(bystander, 0.3)
    victim.sendall(b'{"name":"' + b"x" * (65 * 1024) + b'"}\n')
    lines, closed = read_lines(victim, 3)
    expect(lines == [] and closed, "a 65 KiB line closes its connection")
    bystander.sendall(b'{"getClientName":1}\n')
    lines, closed = read_lines(bystander, 1.5)
    expect(names(lines) == ["replyGetClientName"] and not closed, "the other connection goes on")


def case_order():
    s = connect()
    s.sendall(b'{"getClientName":1,"getDeviceList":1}\n')
    lines, _ = read_lines(s, 1.5)
    expect(names(lines) == ["replyGetDeviceList", "replyGetClientName"],
           "the list's order, not the text's: %r" % lines)
    expect(lines[0]["length"] == 0 and lines[0]["data"] == [], "no receivers listed")


def case_null_values():
    s = connect()
    s.sendall(b'{"getClientName":null}\n')
    lines, _ = read_lines(s, 1)
    expect(lines == [], "a null value starts nothing")
    s.sendall(b'{"getClientName":""}\n{"getClientName":0}\n{"getClientName":false}\n')
    lines, _ = read_lines(s, 1.5)
    expect(names(lines) == ["replyGetClientName"] * 3, "empty text, 0 and false start it: %r" % lines)


def case_two_connections():
    first = connect()
    second = connect()
    read_lines(second, 0.3)
    first.sendall(b'{"getClientName":1}\n')
    a, _ = read_lines(first, 1.5)
    b, _ = read_lines(second, 0.5)
    expect(names(a) == ["replyGetClientName"] and a == b, "both peers get the reply: %r %r" % (a, b))


def case_peer_gone():
    watcher = connect()
    read_lines(watcher, 0.3)
    leaver = connect()
    leaver.sendall(b'{"getClientName":1}\n')
    leaver.close()
    lines, closed = read_lines(watcher, 1.5)
    expect(names(lines) == ["replyGetClientName"] and not closed,
           "a reply queued for a peer that left still reaches the others")


def case_silent_peers_keep_controller():
    # Every local program comes from 127.0.0.1: peers that never show the
    # token must not push out the one that did, and all go at 10 s.
    controller = connect()
    controller.sendall(b'{"getClientName":1}\n')
    lines, closed = read_lines(controller, 1)
    expect(names(lines) == ["replyGetClientName"] and not closed, "the controller is in")
    start = time.monotonic()
    silent = [connect(auth=False) for _ in range(12)]
    time.sleep(0.5)
    controller.sendall(b'{"getClientName":1}\n')
    lines, closed = read_lines(controller, 1)
    expect(names(lines) == ["replyGetClientName"] and not closed,
           "twelve silent peers later the controller is still served: %r" % lines)
    for s in silent:
        lines, closed = read_lines(s, max(0.1, 14 - (time.monotonic() - start)))
        expect(lines == [] and closed, "a silent peer is closed within the 10 s")
    expect(time.monotonic() - start < 14, "every silent peer is gone by 14 s")
    controller.sendall(b'{"getClientName":1}\n')
    lines, closed = read_lines(controller, 1)
    expect(names(lines) == ["replyGetClientName"] and not closed,
           "the controller outlives them all: %r" % lines)


def burst(count):
    sockets = []
    for _ in range(count):
        try:
            sockets.append(socket.create_connection(("127.0.0.1", PORT), timeout=5))
        except OSError:
            pass
    return sockets


def case_bursts():
    # Bursts that their peers drop at once, then one that stays silent: the
    # service must close every connection of the last within the 10 s.
    for _ in range(4):
        for s in burst(300):
            s.close()
    silent = burst(300)
    # The ten seconds run from each accept, and the service accepts a burst
    # over some seconds: the last connection may be accepted late.
    start = time.monotonic()
    expect(len(silent) > 250, "the burst connected: %d" % len(silent))
    for s in silent:
        lines, closed = read_lines(s, max(0.1, 16 - (time.monotonic() - start)))
        expect(lines == [] and closed, "a connection of the burst is closed within the 10 s")
        s.close()


def case_stop_running():
    s = connect()
    s.sendall(b'{"stopRunning":1}\n')
    lines, closed = read_lines(s, 10)
    expect(lines == [] and closed, "stopRunning answers nothing and the service ends")


globals()["case_" + CASE]()
print("ok", CASE)
