#!/usr/bin/env python3
"""Writes the seed and regression inputs of the fuzz targets into corpus/.

Seeds are the messages the tests use; regression inputs are the inputs that
once found a fault. A stream target's input starts with its cuts (see
fuzzinput.h): whole() delivers a message in one piece, cut() in pieces.
Files that libFuzzer adds to a corpus are kept as they are; this script only
(re)writes the files it names. Run it from anywhere: python3 fuzz/makecorpus.py
"""

import base64
import hashlib
import os
import plistlib
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def whole(message):
    return b"\0" + message


def cut(message, *positions):
    return bytes([len(positions)]) + b"".join(struct.pack("<H", p) for p in positions) + message


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def reply(body, cseq=0, extra=b""):
    return (b"RTSP/1.0 200 OK\r\nCSeq: %d\r\n" % cseq + extra +
            b"Content-Length: %d\r\n\r\n" % len(body) + body)


def plist_chain(levels):
    """Arrays each referring twice to the next: 2^levels nodes once read."""
    objects = [bytes([0xA2, i + 1, i + 1]) for i in range(levels)] + [b"\x10\x00"]
    out = b"bplist00"
    offsets = []
    for o in objects:
        offsets.append(len(out))
        out += o
    table = len(out)
    out += bytes(offsets)
    return out + b"\0" * 6 + bytes([1, 1]) + struct.pack(">QQQ", len(objects), 0, table)


SETUP = plistlib.dumps({"casting_win_width": "1920", "casting_win_height": "1080",
                        "Framerate": "30", "feature": "1", "format": "video:h265"},
                       fmt=plistlib.FMT_BINARY)
PORTS = plistlib.dumps({"streams": [{"type": 96, "dataPort": 50010, "controlPort": 50011,
                                     "mousePort": 50012}]}, fmt=plistlib.FMT_BINARY)
NUL_STRING_SETUP = bytes.fromhex(
    "62706c6973743030d101025f101163617374696e675f77696e5f77696474686400e900310000003208"
    "0b1f0000000000000101000000000000000300000000000000000000000000000028")
OPTIONS = (b'{"casting_win_width":1280,"casting_win_height":720,"Framerate":0,'
           b'"feature":1,"bitrate":4000000,"i-interval":2000,"idr_req":1}')
STOP = b'{"command":769}'


def instance_key():
    digest = hashlib.sha256(b"SingleApplication" + b"com.ovela.Kivrun.client").digest()
    return base64.b64encode(digest).replace(b"/", b"_")


def checksum_text(header):
    crc = 0xFFFF
    for byte in header:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    crc ^= 0xFFFF
    digits = [crc >> 8, crc & 0xFF] if crc >= 256 else [crc]
    return bytes(0x30 + d if d < 10 else (0x57 + d) % 256 for d in digits)


def instance_header(kind=b"R", number=1):
    header = instance_key() + kind + struct.pack("<I", number)
    return header + checksum_text(header)


def main():
    # Text-channel replies: the first payload byte is the kind (0 any,
    # 1 keyword "success", 2 one JSON object).
    server_info = b'{"name":"Fake Receiver","feature":"0x100240","productType":"KreldaZAD E2V"}'
    write("textreply", "seed-keyword", whole(b"\1success\r\n"))
    write("textreply", "seed-keyword-cut", cut(b"\1need succ" + b"ess\r\n", 6, 10))
    write("textreply", "seed-serverinfo", whole(b"\2" + server_info))
    write("textreply", "seed-serverinfo-cut", cut(b"\2" + server_info, 13, 30, 50))
    write("textreply", "seed-portreport", whole(b'\2{"hasChanged":true,"ports":{"51040":41000}}'))
    write("textreply", "seed-any", whole(b"\0password"))
    write("textreply", "seed-nul", whole(b"\1Success\0success"))
    write("textreply", "regress-over-cap", cut(b"\2" + b" " * 70000 + server_info, 40000))
    # (regress-broken-utf8-near-cap, found by the fuzzer, is kept as found.)
    write("textreply", "regress-duplicate-key", whole(b'\2{"name":[1],"name":"x","feature":"0"}'))

    # Heartbeat replies.
    write("heartbeatreply", "seed-stop", whole(reply(STOP)))
    write("heartbeatreply", "seed-two-replies", cut(reply(b'{"command":768}', 1) + reply(STOP, 2), 30, 75))
    stop = reply(STOP, 3)
    write("heartbeatreply", "regress-cut-between-cr-and-lf", cut(stop, len(stop) - len(STOP) - 1))
    write("heartbeatreply", "regress-cr-inside-line",
          cut(b"RTSP/1.0 200 OK\r\nA: b\rc\r\nContent-Length: 2\r\n\r\nok", 22))
    write("heartbeatreply", "regress-continuation-lines",
          whole(b"RTSP/1.0 200 OK\r\nX: a\r\n" + b"x\n" * 7000 + b"\r\n"))
    write("heartbeatreply", "regress-duplicate-command",
          whole(reply(b'{"command":[768],"command":769}')))
    write("heartbeatreply", "seed-lf-only", whole(b"RTSP/1.0 200 OK\nContent-Length: 3\n\nxyz"))
    write("heartbeatreply", "seed-multipart",
          whole(b"RTSP/1.0 200 OK\r\nContent-Type: multipart/form-data; boundary=\"xyz\"\r\n"
                b"Content-Length: 6\r\n\r\nabcdef"))

    # Moderator lines.
    two = b'{"castMode":1}{"castState":1}'
    write("moderatorlines", "regress-two-objects-one-line", whole(two))
    write("moderatorlines", "regress-two-objects-cut", cut(two, 7, 14, 15))
    write("moderatorlines", "seed-handshake",
          whole(b'{"replyClientInfo":"N","complexNetworkSupport":1}\n{"replyHeartbeat":0}\n'))
    umlaut = '{"castMode":4,"deviceName":"Küche"}\n{"castState":1}\n'.encode()
    write("moderatorlines", "seed-split-character", cut(umlaut, 30))
    write("moderatorlines", "seed-reports",
          whole(b'{"castMode":2,"mirrorMode":1,"disconnectClient":"N"}\n{"rotation":360}\n'
                b'{"inviteCast":"Room"}\n{"requestShareFile":"a.pdf"}\n{"mirrorControl":1}\n'))
    write("moderatorlines", "regress-duplicate-key", whole(b'{"castMode":[1],"castMode":2}\n'))
    write("moderatorlines", "seed-broken-line", whole(b'{"castMode":\n{"castState":2}\nnot json\n'))

    # Server information and port reports.
    write("serverinfo", "seed-full", server_info)
    write("serverinfo", "seed-flags",
          b'{"name":"\\"Quoted\\"","feature":"10000040","lite":1,"versionFeature":"2",'
          b'"flavor":"sorvet","complexNetworkSupport":1,"tvMirrorCrossNetworkMode":"1"}')
    write("serverinfo", "seed-no-feature", b'{"name":"x"}')
    write("serverinfo", "regress-duplicate-key", b'{"name":{"a":[1]},"name":"y","feature":"0"}')
    write("portreport", "seed-changed", b'{"hasChanged":true,"ports":{"51040":41000,"52020":"52021"}}')
    write("portreport", "seed-unchanged", b'{"hasChanged":false,"ports":{"51030":40000}}')
    write("portreport", "seed-odd-values",
          b'{"hasChanged":true,"ports":{"51030":null,"51060":70000,"52030":-1,"57395":1.6,'
          b'"54696":1,"51040":[1]}}')
    write("portreport", "regress-duplicate-key", b'{"hasChanged":true,"ports":{"a":[1]},"ports":{}}')

    # Session-control replies and OPTIONS replies.
    write("sessionreply", "seed-setup", whole(reply(SETUP)))
    write("sessionreply", "seed-ports-cut", cut(reply(PORTS, 1), 20, 60))
    write("sessionreply", "seed-options", whole(reply(OPTIONS, 2)))
    write("sessionreply", "regress-nul-in-plist-string", whole(reply(NUL_STRING_SETUP)))
    write("sessionreply", "regress-plist-expansion-184", whole(reply(plist_chain(35))))
    write("sessionreply", "regress-plist-expansion-cut", cut(reply(plist_chain(28)), 40))
    write("sessionreply", "regress-huge-length",
          whole(b"RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 2147483647\r\n\r\n" + b"x" * 5000))
    write("sessionreply", "regress-head-without-end", whole(b"RTSP/1.0 200 OK\r\n" + b"X" * 17000))
    write("sessionreply", "seed-stale-then-current",
          cut(reply(b"xx", 3) + reply(b"yy", 6) + b"RTSP/1.0 200", 10, 50))
    write("optionsreply", "seed-options", reply(OPTIONS, 2))
    write("optionsreply", "seed-string-numbers",
          reply(b'{"casting_win_width":"1920","casting_win_height":"1080","Framerate":"60",'
                b'"feature":"1"}'))
    write("optionsreply", "regress-declared-20mb",
          b"RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 20000000\r\n\r\n" + OPTIONS)
    write("optionsreply", "regress-duplicate-key",
          reply(b'{"casting_win_width":[1],"casting_win_width":640,"casting_win_height":480,'
                b'"Framerate":30,"feature":1}'))
    write("optionsreply", "seed-setup-body", SETUP)

    # The state channel.
    write("statechannel", "regress-after-nul", whole(b"HELLO\0STOP_MIRROR\0"))
    write("statechannel", "seed-cut-word", cut(b"hello\r\nSTOP_MIRROR\r\n", 12))
    write("statechannel", "seed-lower-case", whole(b"stop_mirror"))
    write("statechannel", "seed-broken-utf8", cut(b"\xc3STOP_\xe2\x82MIRROR", 1, 7))

    # Remote-input messages (8 bytes each).
    tap = bytes([5, 3]) + struct.pack(">HHH", 960, 540, 0)
    touch_down = bytes([2, 0]) + struct.pack(">HHH", 100, 200, 0)
    touch_second = bytes([2, 2]) + struct.pack(">HHH", 300, 400, 0)
    mouse = bytes([6, 16]) + struct.pack("<HHH", 10, 20, 3)
    key = bytes([4, 1, 0, 0]) + struct.pack(">I", 0xFF0D)
    toggle = bytes([4, 1, 0, 0]) + struct.pack(">I", 0xFFC4)
    character = bytes([3, 1, 0, 0]) + struct.pack(">I", 0xE9)
    virtual_key = bytes([7, 1, 0, 0]) + struct.pack(">I", 4095 + 37)
    write("remoteinput", "seed-twenty-bytes", cut(tap + touch_down + b"\x05\x03\x00\x10", 12))
    write("remoteinput", "seed-every-type",
          cut(tap + touch_down + touch_second + mouse + key + toggle + character + virtual_key
              + bytes([105, 3]) + struct.pack(">HHH", 1, 2, 0), 3, 17, 40))
    write("remoteinput", "seed-touch-sequence",
          whole(touch_down + bytes([2, 4, 0, 1, 0, 2, 0, 0]) + touch_second
                + bytes([2, 5, 0, 3, 0, 4, 0, 0]) + bytes([2, 3, 0, 0, 0, 0, 0, 0])
                + bytes([2, 1, 0, 0, 0, 0, 0, 0])))

    # The single-instance message.
    write("instancemessage", "seed-start-args",
          cut(instance_header() + b"startArg&&10.0.0.7&&sharescreen&&pin:123456", 20, 49, 60))
    write("instancemessage", "seed-restore", whole(instance_header(b"R", 3) + b"restore"))
    write("instancemessage", "seed-new-copy", whole(instance_header(b"N", 2)))
    write("instancemessage", "regress-pin-with-blank",
          whole(instance_header() + b"startArg&&pin: 482913&&10.0.0.7"))
    write("instancemessage", "seed-no-header", whole(b"startArg&&PIN:ab cd\0tail&&shortcut"))
    write("instancemessage", "seed-wrong-checksum", whole(instance_header()[:-1] + b"\xff" + b"restore"))

    # Settings files.
    write("settingsfiles", "seed-settings",
          b"[General]\nextend_screen_enable=1\ndual_screen_mirror_enable=0\nlanguage=ru\n"
          b"touch_back_enable=0\ncrash_report_address=http://10.0.0.2/log.php\n"
          b"client_name=PC \\\"x\\\"\nAspectRatio=2\nHardwareEncode=abc\n[other]\nvolume=150\n")
    write("settingsfiles", "seed-store",
          b"[General]\nname=" + b"n" * 2000 + b"\npassword_enable=1\nScreenTypes=abc\n"
          b"pattern=70000\nFullScreenMode=no\nsystem_name=\n")
    write("settingsfiles", "seed-pinned",
          b"[other]\nPauseCastShortcut=\npinnedAssociation=\"{\\\"ip\\\":\\\"10.0.0.5\\\","
          b"\\\"mac\\\":\\\"aa-bb-cc-dd-ee-ff\\\"}\"\n[General]\nDesktopShortcut=x\n")
    write("settingsfiles", "seed-odd-syntax",
          b"[General\n=value\nkey\n[%General]\nk=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x12)\n"
          b"list=a, b, \"c\"\nesc=\\x41\\n\\t\n")

    # The crash-report answer.
    write("crashanswer", "seed-ok", b'{"status":"OK"}')
    write("crashanswer", "seed-error", b'{"status":"error","message":"full"}')
    write("crashanswer", "seed-not-json", b"<html>502</html>")
    write("crashanswer", "regress-duplicate-key", b'{"status":["OK"],"status":"OK"}')


if __name__ == "__main__":
    main()
