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
import shutil
import struct
import subprocess
import zlib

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


def md5_hex(text):
    return hashlib.md5(text).hexdigest().encode()


def receiver(reader, message, *positions):
    """An input of the built-in receiver's target: the reader's number as the
    first payload byte (cut positions count from after it)."""
    return cut(bytes([reader]) + message, *(p + 1 for p in positions))


def der_integer(value):
    n = len(value)
    length = bytes([n]) if n < 0x80 else bytes([0x81, n]) if n < 0x100 else bytes([0x82, n >> 8, n & 0xFF])
    return b"\x02" + length + value


def der_sequence(elements):
    body = b"".join(elements)
    return b"\x30\x82" + struct.pack(">H", len(body)) + body


def filler(label, size, odd=True):
    """Stable bytes of the given size: not a key, only shaped like its numbers
    (top bit set, odd where the number is a modulus)."""
    out = b""
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(label + struct.pack("<I", counter)).digest()
        counter += 1
    out = bytearray(out[:size])
    out[0] |= 0x80
    if odd:
        out[-1] |= 1
    return b"\x00" + bytes(out)


def shaped_key(modulus_bytes=256, crt=True):
    half = modulus_bytes // 2
    elements = [der_integer(b"\x00"), der_integer(filler(b"n", modulus_bytes)),
                der_integer(b"\x01\x00\x01"), der_integer(filler(b"d", modulus_bytes))]
    if crt:
        elements += [der_integer(filler(b"p", half)), der_integer(filler(b"q", half)),
                     der_integer(filler(b"dp", half)), der_integer(filler(b"dq", half)),
                     der_integer(filler(b"qi", half))]
    return elements


def pem(der, line=64, spaces=False):
    text = base64.b64encode(der)
    lines = [text[i:i + line] for i in range(0, len(text), line)]
    body = b"\n".join(b" ".join(l[j:j + 5] for j in range(0, len(l), 5)) if spaces else l
                       for l in lines)
    return b"-----BEGIN RSA PRIVATE KEY-----\n" + body + b"\n-----END RSA PRIVATE KEY-----\n"


def rtsp_with_length(value):
    return (b"SET_PARAMETER rtsp://1.2.3.4/x RTSP/1.0\r\nContent-Length: " + value +
            b"\r\n\r\n")


def head_of_size(size):
    start = b"OPTIONS * RTSP/1.0\r\nX-Pad: "
    end = b"\r\n\r\n"
    return start + b"p" * (size - len(start) - len(end)) + end


def with_headers(count):
    return (b"OPTIONS * RTSP/1.0\r\n" + b"".join(b"X-%d: v\r\n" % i for i in range(count)) +
            b"\r\n")


def h264_stream(width, height, frames):
    """A raw Annex B stream made by the ffmpeg tool's libx264 (zerolatency)."""
    return subprocess.run(
        ["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
         "testsrc=size=%dx%d:rate=30" % (width, height), "-frames:v", str(frames),
         "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency",
         "-pix_fmt", "yuv420p", "-f", "h264", "-"],
        check=True, capture_output=True).stdout


def nal_units(stream):
    starts = []
    i = 0
    while True:
        i = stream.find(b"\0\0\1", i)
        if i < 0:
            break
        starts.append(i + 3)
        i += 3
    units = []
    for n, start in enumerate(starts):
        end = starts[n + 1] - 3 if n + 1 < len(starts) else len(stream)
        units.append(stream[start:end].rstrip(b"\0"))
    return units


def returnstream_records(stream):
    """The parameter sets as one packet, then one packet a frame."""
    sets, frames = b"", []
    for unit in nal_units(stream):
        kind = unit[0] & 0x1F
        packet = b"\0\0\0\1" + unit
        if kind in (7, 8):
            sets += packet
        elif kind in (1, 5):
            frames.append(packet)
    return sets, frames


def records(parts):
    return b"".join(struct.pack("<H", len(p)) + p for p in parts)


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
    # A receiver's flood, made small: bytes without a line end cut where a
    # read would cut them, then a report; lines that are not JSON between
    # heartbeat answers that no heartbeat asked for.
    write("moderatorlines", "regress-unended-flood",
          cut(b"x" * 60000 + b'\n{"castMode":5}\n', 1, 4096, 32768, 59999))
    write("moderatorlines", "regress-unasked-lines",
          cut(b"".join(b"not json %d\n{\"replyHeartbeat\":%d}\n" % (i, 900000 + i)
                       for i in range(400)) + b'{"castState":3}\n', 10, 5000, 9000))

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
    write("sessionreply", "regress-stale-flood",
          cut(reply(b"", 999999) * 400 + reply(b"zz", 0), 7000, 16001))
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
    write("statechannel", "regress-flood-then-stop",
          cut(b"STATE " + b"q" * 60000 + b"STOP_MIRROR", 20000, 40000, 60003))

    # The cross-network return stream: 128-byte headers (length and type,
    # little-endian) and their payloads.
    def stream_packet(payload, kind):
        return struct.pack("<IH", len(payload), kind) + b"\0" * 122 + payload
    stream = (stream_packet(b"\0\0\0\1\x67sets", 256) + stream_packet(b"frame" * 40, 257)
              + stream_packet(b"camera", 513) + stream_packet(b"s" * 64, 514)
              + stream_packet(b"x", 0) + stream_packet(b"y", 4096))
    write("crossnetwork", "seed-every-type", cut(stream, 60, 130, 300, 420))
    write("crossnetwork", "seed-whole", whole(stream_packet(b"sets", 512) + stream_packet(b"f", 257)))
    write("crossnetwork", "seed-unknown-type-stops",
          cut(stream_packet(b"a", 257) + stream_packet(b"b", 9999) + stream_packet(b"c", 257), 129))
    write("crossnetwork", "seed-overlong",
          whole(stream_packet(b"a", 257) + struct.pack("<IH", 0x7FFFFFFF, 257) + b"\0" * 200))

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
    # Qt's reader deserialised this value (backslashes literal) into a list
    # of a billion entries, for every value of its section, and the client
    # ended at every start; then the same in other spellings.
    bomb = b"@Variant(\\0\\0\\0\\t=a\\0\\0\\0\\x12)"
    write("settingsfiles", "regression-variant-list-bomb", b"k=" + bomb)
    write("settingsfiles", "regression-variant-spellings",
          b"[General]\nextend_screen_enable=1\na=\"" + bomb + b"\"\nb=x, " + bomb +
          b"\nc=\\x40" + bomb[1:] + b"\nd=" + bomb[:11] + b"\\\n" + bomb[11:] +
          b"\n[other]\ne=@DateTime(\\0\\0\\0\\t\\0=a\\0\\0\\0\\x12);x\nvolume=5\n")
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

    # The discovery datagrams (seed-reply-*, seed-mdns-*) are kept as files:
    # the discovery parser test replays each by name.

    # The file server's request heads.
    share = b"/%2Fhome%2Fu%2Fa.pdf"
    write("httprequesthead", "seed-range",
          whole(b"GET " + share + b" HTTP/1.1\r\nHost: 192.168.1.20:8989\r\n"
                b"Range: bytes=100-199\r\n\r\n"))
    write("httprequesthead", "seed-range-cut",
          cut(b"GET " + share + b" HTTP/1.1\r\nHost: 192.168.1.20:8989\r\n"
              b"Range: bytes=100-\r\n\r\n", 5, 30, 61))
    write("httprequesthead", "seed-body-after-head",
          cut(b"PUT /up.pdf HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody", 40))
    write("httprequesthead", "seed-lf-only", cut(b"GET / HTTP/1.1\nHost: a\n\n", 23))
    write("httprequesthead", "seed-lf-cr-lf", cut(b"GET / HTTP/1.1\n\r\n", 15, 16))
    write("httprequesthead", "seed-odd-spacing",
          whole(b"GET   /a%20b?x=1   HTTP/1.1\r\nHost: h:1\r\nRange:: bytes=1-2\r\n"
                b"Empty:\r\nNoColon\r\n\r\n"))
    ranges = [b"bytes=-100", b"bytes=-5000", b"bytes=0-0", b"bytes=990-5000",
              b"bytes=0-99999999999999999999999", b"bytes=99999999999999999999999-",
              b"bytes=200-100", b"bytes=-0", b"bytes=0-1,5-6", b"bytes=abc", b"bytes=-",
              b"bytes=5x", b"items=0-5", b" bytes= 7 -"]
    write("httprequesthead", "seed-ranges",
          whole(b"GET /f.pdf HTTP/1.1\r\n" + b"".join(b"Range: " + r + b"\r\n" for r in ranges)
                + b"\r\n"))
    dates = [b"Sun, 06 Nov 1994 08:49:37 GMT", b"06 Nov 1994 08:49:37", b"06/Nov/1994 08:49:37",
             b"06-Nov-1994 08:49:37", b"06-Nov-94 08:49:37", b"01 Jan 30 00:00:00",
             b"Sun, 06 nov 1994 08:49:37 GMT", b"Sunday, 06-Nov-94 08:49:37 GMT", b"garbage",
             b"31 Dec 9999 23:59:59", b"-5 Feb 1901 99:99:99"]
    write("httprequesthead", "seed-dates",
          whole(b"GET /f.pdf HTTP/1.0\r\n" +
                b"".join(b"If-Modified-Since: " + d + b"\r\n" for d in dates) + b"\r\n"))
    for name, target in [("traversal", b"/%2e%2e/%2e%2e/etc/passwd"),
                         ("double-encoded", b"/%252e%252e/x"),
                         ("backslashes", b"/a\\..\\b"),
                         ("dot-runs", b"/a/....//b/.../c"),
                         ("nul", b"/a%00.pdf?sd"),
                         ("alias", b"/alias/../x"),
                         # the request line on standard output: a line feed,
                         # CR, escape and a backslash of the requester's own
                         ("forged-line", b"/%2Fhome%2Fu%2Fa.pdf%0aFORGED%0d%0a%1b[2J%5c%7f"),
                         # C1 controls: a CSI as a byte and as a UTF-8
                         # character, beside a name in UTF-8
                         ("c1-controls", b"/%2Fhome%2Fu%2F%9b2J%c2%9b2J%e4%b8%ad.pdf")]:
        write("httprequesthead", "seed-uri-" + name, whole(b"GET " + target + b" HTTP/1.1\r\n\r\n"))
    for name, line in [("brew", b"BREW / HTTP/1.1"), ("http-2", b"GET / HTTP/2.0"),
                       ("huge-version", b"GET / HTTP/99999999999.1"), ("no-version", b"GET /"),
                       ("empty-line", b"")]:
        write("httprequesthead", "seed-line-" + name, whole(line + b"\r\n\r\n"))
    write("httprequesthead", "seed-hundred-headers",
          whole(b"GET /f.pdf HTTP/1.1\r\n" + b"".join(b"X-Header-%d: value\r\n" % i
                                                     for i in range(100)) +
                b"Range: bytes=0-9\r\n\r\n"))
    start = b"GET /f.pdf HTTP/1.1\r\nX-Pad: "
    write("httprequesthead", "seed-head-8192",
          cut(start + b"p" * (8192 - len(start) - 4) + b"\r\n\r\n", 4000))
    write("httprequesthead", "seed-head-8193",
          whole(start + b"p" * (8193 - len(start) - 4) + b"\r\n\r\n"))
    write("httprequesthead", "seed-control-byte-no-end", whole(b"GET / HTTP/1.1\r\nX: \x01"))
    write("httprequesthead", "seed-tab-whole", whole(b"GET /f.pdf HTTP/1.1\r\nX-Tab:\ta\r\n\r\n"))
    # A control byte before the end closed the connection when the end came
    # in a later read, and was taken when it came in the same one.
    # (regress-control-byte-end-in-a-later-read, found by the fuzzer, is kept
    # as found.)
    write("httprequesthead", "regress-tab-end-in-a-later-read",
          cut(b"GET /f.pdf HTTP/1.1\r\nX-Tab:\ta\r\n\r\n", 28))
    write("httprequesthead", "regress-escape-end-in-the-same-read",
          whole(b"GET /f.pdf HTTP/1.1\r\nX: a\x1b\r\n\r\n"))
    write("httprequesthead", "seed-above-127", cut(b"GET /\xc3\xa4 HTTP/1.1\r\n\r\n", 6))

    # The built-in receiver: 0 the request stream.
    options = b"OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n"
    two = options + (b"SET_PARAMETER rtsp://10.0.0.2/1 RTSP/1.0\r\nCSeq: 2\r\n"
                     b"Content-Length: 15\r\n\r\nvolume: -20.000")
    write("builtinreceiver", "seed-two-requests", receiver(0, two))
    write("builtinreceiver", "seed-two-requests-cut", receiver(0, two, 10, 31, 90))
    write("builtinreceiver", "seed-request-and-start",
          receiver(0, options + b"TEARDOWN rtsp://a RTSP/1.0\r\nCSe", 40))
    write("builtinreceiver", "seed-lf-only",
          receiver(0, b"SETUP rtsp://a/b RTSP/1.0\nCSeq: 3\nContent-Length: 2\n\nab", 25, 52))
    write("builtinreceiver", "seed-mixed-line-ends",
          receiver(0, b"GET_PARAMETER rtsp://a RTSP/1.0\r\nCSeq: 4\n\r\n", 34))
    write("builtinreceiver", "seed-binary-body",
          receiver(0, b"POST /fp-setup RTSP/1.0\r\nCSeq: 0\r\nContent-Length: 3\r\n\r\n\x00\x01\x02"))
    write("builtinreceiver", "seed-http",
          receiver(0, b"GET /info HTTP/1.1\r\nHost: x\r\n\r\nPUT /a HTTP/1.0\r\n\r\n", 33))
    write("builtinreceiver", "seed-length-zero-then-options",
          receiver(0, b"RECORD rtsp://a RTSP/1.0\r\nContent-Length: 0\r\n\r\n" + options))
    write("builtinreceiver", "seed-blank-lines-first", receiver(0, b"\r\n\n\r\n" + options, 2))
    write("builtinreceiver", "seed-values-trimmed",
          receiver(0, b"FLUSH rtsp://a RTSP/1.0\r\nRTP-Info:   seq=5\t;rtptime=1  \r\nX-Empty:\r\n"
                   b"User-Agent: \xe2\x82\xac sender\r\n\r\n", 70))
    write("builtinreceiver", "seed-duplicate-names",
          receiver(0, b"ANNOUNCE rtsp://a RTSP/1.0\r\nContent-Length: 1\r\ncontent-length: 1\r\n"
                   b"CSeq: 1\r\ncseq: 2\r\n\r\nv"))
    write("builtinreceiver", "seed-cr-at-end", receiver(0, b"OPTIONS * RTSP/1.0\r", 19))
    write("builtinreceiver", "seed-body-cut-short", receiver(0, rtsp_with_length(b"10") + b"12345"))
    for name, message in [
            ("unknown-method", b"FETCH * RTSP/1.0\r\n\r\n"),
            ("response-line", b"RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n"),
            ("rtsp-2", b"OPTIONS * RTSP/2.0\r\n\r\n"),
            ("four-fields", b"OPTIONS * * RTSP/1.0\r\n\r\n"),
            ("trailing-space", b"OPTIONS * RTSP/1.0 \r\n\r\n"),
            ("nul-in-url", b"OPTIONS a\0b RTSP/1.0\r\n\r\n"),
            ("lone-cr-in-value", b"OPTIONS * RTSP/1.0\r\nCSeq: 1\rInjected: x\r\n\r\n"),
            ("cr-cr-lf", b"OPTIONS * RTSP/1.0\r\nCSeq: 1\r\r\n\r\n"),
            ("nul-in-name", b"OPTIONS * RTSP/1.0\r\nCS\0eq: 1\r\n\r\n"),
            ("control-in-value", b"OPTIONS * RTSP/1.0\r\nCSeq: 1\x01\r\n\r\n"),
            ("no-colon", b"OPTIONS * RTSP/1.0\r\nCSeq 1\r\n\r\n"),
            ("space-before-colon", b"OPTIONS * RTSP/1.0\r\nCSeq : 1\r\n\r\n"),
            ("length-negative", rtsp_with_length(b"-1")),
            ("length-hex", rtsp_with_length(b"0x10")),
            ("length-overflowing", rtsp_with_length(b"18446744073709551617")),
            ("length-over-limit", rtsp_with_length(b"2097153")),
            ("length-repeated", b"SET_PARAMETER * RTSP/1.0\r\nContent-Length: 1\r\n"
                                b"Content-Length: 2\r\n\r\nab"),
            ("good-then-bad", options + b"BOGUS * RTSP/1.0\r\n\r\n" + options)]:
        write("builtinreceiver", "seed-error-" + name, receiver(0, message, len(message) // 2))
    write("builtinreceiver", "seed-64-headers", receiver(0, with_headers(64), 300))
    write("builtinreceiver", "seed-65-headers", receiver(0, with_headers(65)))
    write("builtinreceiver", "seed-head-16384", receiver(0, head_of_size(16384), 16380))
    write("builtinreceiver", "seed-head-16385", receiver(0, head_of_size(16385)))
    nonce = b"0f1e2d3c4b5a6978"
    response = md5_hex(md5_hex(b"iPad:raop:s3cret") + b":" + nonce + b":" +
                       md5_hex(b"SETUP:rtsp://192.168.1.20/3412"))
    write("builtinreceiver", "seed-authorized-setup",
          receiver(0, b"SETUP rtsp://192.168.1.20/3412 RTSP/1.0\r\nCSeq: 5\r\n"
                   b"Apple-Challenge: MDEyMzQ1Njc4OWFiY2RlZg\r\n"
                   b"Authorization: Digest username=\"iPad\", realm=\"raop\", nonce=\"" + nonce +
                   b"\", uri=\"rtsp://192.168.1.20/3412\", response=\"" + response + b"\"\r\n\r\n"))

    # 1 key files: shaped like keys, with no key in them (no number here is
    # a real key's).
    key = shaped_key()
    write("builtinreceiver", "seed-key-der", receiver(1, der_sequence(key)))
    write("builtinreceiver", "seed-key-der-plain", receiver(1, der_sequence(key[:4])))
    write("builtinreceiver", "seed-key-pem", receiver(1, pem(der_sequence(key))))
    write("builtinreceiver", "seed-key-pem-spaces",
          receiver(1, b"junk before\n" + pem(der_sequence(key), line=7, spaces=True)))
    write("builtinreceiver", "seed-key-small", receiver(1, der_sequence(shaped_key(40))))
    valid = der_sequence(key)
    for name, der in [("0x30-0x81", valid[:1] + b"\x81" + valid[2:]),
                      ("size-over", valid + b"\0"), ("size-under", valid[:-1]),
                      ("no-private-exponent", der_sequence(key[:3])),
                      ("0x83-length", der_sequence(key[:2] + [b"\x02\x83\x00\x00\x03\x01\x00\x01"] + key[3:])),
                      ("indefinite", der_sequence(key[:2] + [b"\x02\x80\x01\x00\x01\x00\x00"] + key[3:])),
                      ("modulus-over-512", der_sequence([key[0], der_integer(b"\x7f" * 513)] + key[2:])),
                      ("bad-version", der_sequence([der_integer(b"\x01\x00")] + key[1:])),
                      ("ten-integers", der_sequence(key + [der_integer(b"\x01")]))]:
        write("builtinreceiver", "seed-key-" + name, receiver(1, der))
    write("builtinreceiver", "seed-key-pkcs8-markers",
          receiver(1, pem(valid).replace(b"RSA PRIVATE", b"PRIVATE")))

    # 2 base64 and challenges.
    for name, text in [("challenge", b"MDEyMzQ1Njc4OWFiY2RlZg"),
                       ("challenge-padded", b"MDEyMzQ1Njc4OWFiY2RlZg=="),
                       ("one-over", b"QUJDR"), ("equals-first", b"=QUJ"), ("equals-ends", b"QQ==QUJD"),
                       ("spaces", b"QU JD\nRA\t==\r\n"), ("outside-alphabet", b"QU-_"),
                       ("longest-challenge", base64.b64encode(bytes(range(235)))),
                       ("too-long", base64.b64encode(bytes(236)).rstrip(b"=")),
                       ("nul-ends", b"QUJD\0QUJD")]:
        write("builtinreceiver", "seed-base64-" + name, receiver(2, text))

    # 3 digest headers, then the fields they are checked with.
    fields = b"\n".join([b"iPad", b"s3cret", b"raop", nonce, b"rtsp://192.168.1.20/3412", b"SETUP"])
    good = (b"Digest username=\"iPad\", realm=\"raop\", nonce=\"" + nonce +
            b"\", uri=\"rtsp://192.168.1.20/3412\", response=\"" + response + b"\"")
    write("builtinreceiver", "seed-digest-pass", receiver(3, good + b"\n" + fields))
    write("builtinreceiver", "seed-digest-reordered",
          receiver(3, b"Digest   response=\"" + response + b"\",uri=\"rtsp://192.168.1.20/3412\" ,  "
                   b"nonce=\"" + nonce + b"\",realm=\"raop\",username=\"iPad\", algorithm=\"MD5\"\n" +
                   fields))
    write("builtinreceiver", "seed-digest-basic", receiver(3, b"Basic aVBhZDpzM2NyZXQ=\n" + fields))
    write("builtinreceiver", "seed-digest-lone-quote",
          receiver(3, b"Digest username=\", realm=\"raop\", nonce=\"" + nonce + b"\"\n" + fields))
    write("builtinreceiver", "seed-digest-unquoted",
          receiver(3, good.replace(b"nonce=\"" + nonce + b"\"", b"nonce=" + nonce) + b"\n" + fields))
    write("builtinreceiver", "seed-digest-empty-fields", receiver(3, b"Digest\n\n\n\n\n\n"))


    # The local stop channel's datagrams (UDP 48700), whole.
    stop = b'{"stopRunning":"N"}'
    # The virtual-display driver's state file.
    write("virtualdisplaystate", "seed-plugged",
          b"pid=4242\ndevice=\\\\.\\DISPLAY9\nmonitor=Ovela\nx=1920\ny=0\n"
          b"width=1920\nheight=1080\nplugged=1\n")
    write("virtualdisplaystate", "seed-odd-lines",
          b"=1\npid\n x = -5 \nwidth=99999999999\nplugged=yes\r\nheight=1e3\n\0monitor=\xff\xfe\n")
    write("virtualdisplaystate", "seed-past-the-limit", b"pid=1\n" + b"#" * 4100 + b"\nplugged=1\n")
    # The channel reader: the first payload byte picks the framer (0 lines,
    # 1 moderator pieces, 2 datagrams).
    lines = b"one\n\ntwo\r\n" + b"x" * 100 + b"\nafter\n{\"a\":1}\nunended"
    write("channelreader", "seed-lines", cut(b"\0" + lines, 3, 20, 90))
    write("channelreader", "seed-lines-whole", whole(b"\0" + b"l\n" * 40))
    pieces = ('{"castMode":1}{"name":"caf\u00e9 \u2603"}\r\n[{"a":1}]\nnot json\n'
              '{"broken":\n{"s":"}{\\"\\\\"}\n{"open":').encode()
    write("channelreader", "seed-moderator", cut(b"\1" + pieces, 5, 31, 33, 60))
    write("channelreader", "seed-moderator-nul", cut(b"\1" + b'{"n":"a\0b"}\n\0\n{"c":3}\n', 9))
    write("channelreader", "seed-datagrams", cut(b"\2" + b"first" + b"" + b"second" * 30, 6, 7, 100))
    # Bytes that are no UTF-8 grow threefold once the value is UTF-8 again.
    write("virtualdisplaystate", "regress-invalid-bytes-to-the-limit",
          b"device=" + b"\xff" * 4089 + b"\nmonitor=" + b"\xfe" * 100)
    arp_header = b"IP address       HW type     Flags       HW address            Mask     Device\n"
    write("arptable", "seed-neighbours",
          arp_header + b"192.0.2.1        0x1         0x2         02:fc:00:00:00:05     *        eth0\n"
          b"192.0.2.21       0x1         0x0         00:00:00:00:00:00     *        wlan0\n")
    write("arptable", "seed-odd-lines",
          arp_header + b"\n192.0.2.30\n999.0.2.1 0x1 0x2 aa:bb:cc:dd:ee:01\n127.1 0x1 0x2 aa-bb-cc-dd-ee-02\n"
          b"\t192.0.2.36\t0x1\t0x2\tAA-bb-CC-dd-EE-04\t*\teth0\r\n192.0.2.37 0x1 zz aa:bb:cc:dd:ee:05\n"
          b"192.0.2.35 0x20 0x2 80:00:00:48:fe:80:00:00:00:00:00:00:f4:52:14:03:00:7b:cb:a1 * ib0\n"
          b"\0192.0.2.38 0x1 0x2 aa:bb:cc:dd:ee:06\n192.0.2.39 0x1 0x2 \xff\xfe:cc:dd:ee:07")
    write("stopdatagram", "seed-one", stop)
    write("stopdatagram", "seed-two-lines", stop + b"\n" + stop)
    write("stopdatagram", "seed-null", b'{"stopRunning":null}')
    write("stopdatagram", "seed-other-key", b'{"other":1}')
    write("stopdatagram", "seed-array", b"[1]")
    write("stopdatagram", "seed-not-json", b"stop now")
    write("stopdatagram", "seed-after-nul", stop + b"\0" + stop)
    write("stopdatagram", "seed-empty", b"")
    write("stopdatagram", "seed-nested",
          b'\n\n{"stopRunning":{"deep":[1,2,{"x":null}]}}\r\n\n')
    write("stopdatagram", "seed-bad-utf8-and-cut", b'{"stopRunning":"\xc3\xa9\xff\xfe"}\n{"a":')
    # Qt's own parser leaked the earlier value of a repeated key.
    write("stopdatagram", "regression-duplicate-keys",
          b'{"stopRunning":[1,2,3],"stopRunning":{"a":[1]},"x":[1,2],"x":1}')

    # Still-picture reply datagrams (UDP 48689), each behind its 2-byte
    # little-endian length.
    def fragment(total, index, last, payload, kind=1, length=None):
        length = len(payload) if length is None else length
        return (struct.pack(">i12xiii8xii", kind, total, index, last, length, 7) + payload)

    def datagrams(*items):
        return b"".join(struct.pack("<H", len(d)) + d for d in items)

    def picture(data, parts, total=None):
        step = (len(data) + parts - 1) // parts
        return [fragment(len(data) if total is None else total, i, parts - 1,
                         data[i * step:(i + 1) * step]) for i in range(parts)]

    pic = b"\x89PNG\r\n\x1a\n" + bytes(range(64))
    write("stillpictures", "seed-two-pictures", datagrams(*(picture(pic, 3) + picture(pic, 3))))
    write("stillpictures", "seed-lost-middle",
          datagrams(*(picture(pic, 3) + picture(pic, 3)[::2] + picture(pic, 3))))
    write("stillpictures", "seed-open-beyond-total",
          datagrams(*(picture(pic, 3) + [fragment(10, 0, 3, b"x" * 2000),
                                         fragment(10, 1, 3, b"y" * 600)] + picture(pic, 3))))
    write("stillpictures", "seed-one-and-two-fragments",
          datagrams(*(picture(pic, 1) + picture(pic, 2) + picture(pic, 3))))
    write("stillpictures", "seed-short-and-lying",
          datagrams(*(picture(pic, 3)[:1] + [picture(pic, 3)[1][:43],
                                             fragment(72, 1, 2, b"zz", length=9),
                                             fragment(72, 1, 2, b"zz", length=-1),
                                             fragment(72, 1, 2, b"zz", kind=2)] +
                      picture(pic, 3)[1:])))
    write("stillpictures", "seed-junk-empty-and-lying-lengths",
          datagrams(b"", b"\x00" * 43, fragment(5, 0, 2, b"ab")[:40] + b"\xff" * 8,
                    *picture(pic, 3)))
    write("stillpictures", "seed-negative-index",
          datagrams(fragment(5, -1, 2, b"aa"), fragment(5, 0, -1, b"aa"),
                    fragment(-5, 2, 2, b"aa"), *picture(pic, 3)))

    # The update server's version answers, the download servers' range
    # headers and the head of a downloaded package.
    write("updatereplies", "seed-offer",
          b'{"code":0,"needUpdate":true,"versionCode":"122","packageUrl":'
          b'"https://127.0.36.3/Kivrun_4.7.deb","md5Code":"' + b"0" * 32 +
          b'","updateInfo":"%E6%9B%B4%E6%96%B0","force_update":false}')
    write("updatereplies", "seed-wrong-types",
          b'{"code":"1","needUpdate":"true","versionCode":122,"packageUrl":5,"code":1e999}')
    write("updatereplies", "seed-array", b'[{"code":0}]')
    write("updatereplies", "seed-content-range", b"bytes 3221225472-4294967295/4294967296")
    write("updatereplies", "seed-content-range-star", b"bytes */5000")
    write("updatereplies", "seed-length", b"99999999999999999999")
    # Nineteen digits overflowed the length's 64-bit step before its check.
    write("updatereplies", "regression-length-19-digits", b"9991999900318575412")
    write("updatereplies", "seed-accept-ranges", b" Bytes ")
    write("updatereplies", "seed-package-head",
          b"!<arch>\ndebian-binary/  0           0     0     100644  4         `\n2.0\n")

    # What a receiver sends back: screen and camera H.264 (made by the
    # ffmpeg tool, skipped when it is missing) and sound blocks.
    if shutil.which("ffmpeg"):
        sets, frames = returnstream_records(h264_stream(64, 48, 3))
        write("returnstream", "seed-screen", b"\0\x3f\x2f" + records([sets] + frames))
        write("returnstream", "seed-screen-tiny-size", b"\0\0\0" + records([sets] + frames))
        write("returnstream", "seed-screen-sets-in-band", b"\0\x3f\x2f" +
              records([b""] + [sets + frames[0]] + frames[1:]))
        sets, frames = returnstream_records(h264_stream(48, 64, 2))
        write("returnstream", "seed-camera-portrait", b"\1\0\0" + records([sets] + frames))
        sets, frames = returnstream_records(h264_stream(2, 200, 1))
        write("returnstream", "seed-camera-too-narrow", b"\1\0\0" + records([sets] + frames))
    tone = b"".join(struct.pack("<h", (i * 997) % 20000 - 10000) for i in range(1024))
    write("returnstream", "seed-sound-block", b"\2\0\0" + records([tone]))
    write("returnstream", "seed-sound-odd-and-empty", b"\2\0\0" + records([b"\1", b"", b"abc"]))
    write("returnstream", "seed-sound-long", b"\2\0\0" + records([tone * 8]))
    write("returnstream", "seed-cut-record", b"\0\0\0\xff\xff\0\0\0\1\x67")
    # Camera availability replies, one read per piece: the first check, then
    # periodic ones.
    write("camerareply", "seed-on-then-off", cut(b"1110", 1, 2, 3))
    write("camerareply", "seed-ten-and-garbage", cut(b"10okxx0", 2, 4, 6))
    write("camerareply", "seed-zero-byte", cut(b"0\x001\x00" + b"1", 2, 4))
    write("camerareply", "seed-split-utf8", cut("0\u00e9\u00e91".encode(), 2, 4))
    # What a local program sends the control service: its token, commands
    # cut anywhere, a tail without a line feed, a NUL, a line past 64 KiB.
    token = b'{"token":"00112233445566778899aabbccddeeff"}\n'
    write("controllines", "seed-token-and-commands",
          cut(token + b'{"getClientName":1,"getDeviceList":1}\r\n{"stopRunning":null}\n', 9, 50))
    write("controllines", "seed-tail-without-line-feed", cut(b'{"checkPassword":1,"IP":"1.2.3.4",'
                                                             b'"password":"x"}[1]\ngarbage', 20, 48))
    write("controllines", "seed-nul", cut(b'{"getClientName":1}\n\0{"x":1}\n{"y":', 5, 30))
    write("controllines", "seed-over-limit", cut(b'{"name":"' + b"x" * 66000 + b'"}\n{"a":1}\n', 30000))
    write("controllines", "seed-utf8-cut", cut('{"setClientName":1,"name":"K\u00fcche"}\n'.encode(), 29))

    # Any JSON text through the one reader: what Qt's own reader takes, and
    # what it takes that standard JSON does not.
    write("jsontext", "seed-object", b'{"a":1,"b":[true,false,null],"c":{"d":"e\\u00e9"},"f":-1.5e3}')
    write("jsontext", "seed-lone-surrogates", b'["Room \\ud83d","\\udc00x","\\ud800\\u0041"]')
    write("jsontext", "seed-big-integers",
          b'[9007199254740993,-9223372036854775808,9223372036854775807,9223372036854775808,'
          b'-9223372036854775809,12345678901234567890]')
    write("jsontext", "seed-points", b'{"a":.0e1,"b":232.,"c":-.5,"d":1.e5,"e":[.],"f":[-.]}')
    write("jsontext", "seed-after-nul", b'{"a":1}\0{"b":2}')
    write("jsontext", "seed-quirks", b'{"a":"x\\q\ty\\\xc3\xa9","\\u0061":[{"b":1}]}')
    write("jsontext", "regression-duplicate-keys",
          b'{"a":[1],"a":{"b":[2]},"a":"\\ud800","n":[1],"n":9007199254740993,"p":.5}')
    write("jsontext", "seed-deep", b"[" * 1025 + b"]" * 1025)

    # Still pictures as a receiver sends them, whole, and headers that name
    # sizes far above what is decoded.
    for name, data in still_pictures():
        write("stillpicturedecode", name, data)

    window_owner()


def window_owner():
    """Another client's _NET_WM_PID and WM_CLIENT_MACHINE (fuzz_windowowner):
    flags, format, a little-endian count, then the items."""
    def prop(format_, count, items, other_type=False, huge=False):
        return bytes([int(other_type) | int(huge) << 1, format_]) + struct.pack("<I", count) + items
    pid = struct.pack("<I", 4242)
    write("windowowner", "seed-pid", prop(32, 1, pid))
    write("windowowner", "seed-pid-wrong-type", prop(32, 1, pid, other_type=True))
    write("windowowner", "seed-pid-format-8", prop(8, 4, pid))
    write("windowowner", "seed-pid-short", prop(32, 1, b"\x92\x10"))
    write("windowowner", "seed-pid-huge-count", prop(32, 0xffffffff, pid, huge=True))
    write("windowowner", "seed-machine", prop(8, 4, b"desk"))
    write("windowowner", "seed-machine-terminated", prop(8, 5, b"desk\0"))
    write("windowowner", "seed-machine-no-terminator-count-short", prop(8, 4, b"desktop"))
    write("windowowner", "seed-machine-embedded-nul", prop(8, 10, b"desk\0other"))
    write("windowowner", "seed-machine-count-beyond", prop(8, 9, b"desk"))
    write("windowowner", "seed-machine-huge-count", prop(8, 0x7fffffff, b"desk", huge=True))
    write("windowowner", "seed-machine-too-long", prop(8, 300, b"h" * 300))
    write("windowowner", "seed-machine-format-16", prop(16, 2, b"desk"))


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))


def png(width, height, rows=None):
    """An 8-bit RGB PNG of that header size; `rows` rows of pixel data."""
    rows = height if rows is None else rows
    raw = b"".join(b"\0" + bytes(3 * width) for _ in range(rows))
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))


def zero_rows_png(width, height):
    """A 1-bit greyscale PNG whose rows are all there, zeros: small on disk,
    width x height once decoded."""
    packer = zlib.compressobj(9)
    row = bytes(1 + (width + 7) // 8)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)) +
            png_chunk(b"IDAT", data) + png_chunk(b"IEND", b""))


def icon_wrapping(picture, side=16):
    """A one-entry icon file whose directory says side x side."""
    entry = struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(picture), 6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + picture


SVG_HEAD = (b'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            b'width="10" height="10">')


def svg_with_image(picture):
    return (SVG_HEAD + b'<image width="10" height="10" xlink:href="data:image/png;base64,' +
            base64.b64encode(picture) + b'"/></svg>')


def svgz_with_comment(comment_bytes):
    """Gzip of a 10x10 drawing behind a comment of that many blanks."""
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    block = b" " * (1 << 20)
    out = packer.compress(SVG_HEAD + b"<!--")
    for _ in range(comment_bytes // len(block)):
        out += packer.compress(block)
    return out + packer.compress(b"--></svg>") + packer.flush()


def bmp(width, height, pixels=b""):
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 54) + header + pixels


def gif(screen_width, screen_height, frame_width, frame_height):
    return (b"GIF89a" + struct.pack("<HHBBB", screen_width, screen_height, 0x80, 0, 0) +
            b"\0\0\0\xff\xff\xff" + b"," + struct.pack("<HHHHB", 0, 0, frame_width,
                                                               frame_height, 0) +
            b"\x02\x02\x44\x01\x00;")


def jpeg_with_size(jpeg, width, height):
    """The same JPEG with the frame header's size replaced."""
    at = jpeg.find(b"\xff\xc0")
    if at < 0:
        return jpeg
    return jpeg[:at + 5] + struct.pack(">HH", height, width) + jpeg[at + 9:]


def png_with_text_chunks(count, inflated=7900000):
    """A 16x16 PNG behind `count` compressed text chunks (zTXt and iTXt in
    turn) of `inflated` letters each (libpng keeps up to 8 MB), 7.7 KB a chunk on the
    wire."""
    text = zlib.compress(b"k" * inflated, 9)
    chunks = b""
    for i in range(count):
        if i % 2:
            chunks += png_chunk(b"iTXt", b"Comment\0\1\0\0\0" + text)
        else:
            chunks += png_chunk(b"zTXt", b"Comment\0\0" + text)
    picture = png(16, 16)
    return picture[:33] + chunks + picture[33:]


class BitWriter:
    """Entropy-coded bytes of a JPEG scan: a 0 byte after every 0xFF."""

    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.bits = 0

    def put(self, value, bits):
        for shift in range(bits - 1, -1, -1):
            self.value = self.value << 1 | (value >> shift) & 1
            self.bits += 1
            if self.bits == 8:
                self.out.append(self.value)
                if self.value == 0xFF:
                    self.out.append(0)
                self.value = self.bits = 0

    def finish(self):
        if self.bits:
            self.put((1 << (8 - self.bits)) - 1, 8 - self.bits)
        return bytes(self.out)


def jpeg_segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def progressive_grey_jpeg(width, height, ac_scans):
    """A flat grey progressive JPEG: its DC scan, then the same AC scan
    (coefficients 1 to 63, every block empty) `ac_scans` times."""
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    # DC: one code, "no difference", one bit long. AC: the end-of-band runs
    # EOB0 .. EOB14 (symbol n << 4: a run of 2^n blocks plus n extra bits).
    dc_table = bytes([0x00]) + bytes([1] + [0] * 15) + b"\x00"
    ac_table = (bytes([0x10]) + bytes([0, 0, 0, 15] + [0] * 12) +
                bytes(n << 4 for n in range(15)))
    head = (b"\xff\xd8" + jpeg_segment(0xDB, b"\x00" + bytes([1] * 64)) +
            jpeg_segment(0xC2, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00") +
            jpeg_segment(0xC4, dc_table + ac_table))
    dc = BitWriter()
    for _ in range(blocks):
        dc.put(0, 1)
    scans = jpeg_segment(0xDA, b"\x01\x01\x00\x00\x00\x00") + dc.finish()
    ac = BitWriter()
    left = blocks
    while left:
        run = min(left, 32767)
        n = run.bit_length() - 1
        ac.put(n, 4)
        ac.put(run - (1 << n), n)
        left -= run
    ac_scan = jpeg_segment(0xDA, b"\x01\x01\x00\x01\x3f\x00") + ac.finish()
    return head + scans + ac_scan * ac_scans + b"\xff\xd9"


def jpeg_behind_segments(jpeg, marker, count):
    """The same JPEG behind `count` one-byte segments of that marker (a
    comment, or an application segment), right after its signature."""
    return jpeg[:2] + (bytes([0xFF, marker]) + b"\0\3\0") * count + jpeg[2:]


def png_with_spare_zeros(inflated):
    """A 1x1 greyscale PNG whose one IDAT holds its row and then zeros, to
    `inflated` bytes in all."""
    packer = zlib.compressobj(9)
    block = bytes(1 << 20)
    data = b""
    left = inflated
    while left > 0:
        data += packer.compress(block[:min(left, len(block))])
        left -= len(block)
    data += packer.flush()
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0)) +
            png_chunk(b"IDAT", data) + png_chunk(b"IEND", b""))


def gif_growing_string(repeats, screen=(1, 1), frame=(1, 1)):
    """A 1x1 GIF whose codes each name the last one and a pixel more, until
    the table is full (4096 pixels a code), then repeat the longest
    `repeats` times. The screen and the frame may declare other sizes."""
    out = bytearray()
    value = bits = 0

    def put(code, size):
        nonlocal value, bits
        value |= code << bits
        bits += size
        while bits >= 8:
            out.append(value & 0xFF)
            value >>= 8
            bits -= 8

    size, max_code, max_code_size = 3, 6, 8
    put(4, size)  # clear
    put(0, size)  # the first pixel
    while max_code < 4096:
        put(max_code, size)  # the last string and its first pixel again
        max_code += 1
        if max_code >= max_code_size and max_code_size < 4096:
            max_code_size *= 2
            size += 1
    for _ in range(repeats):
        put(4095, size)
    put(5, size)  # end
    if bits:
        out.append(value & 0xFF)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + out[i:i + 255]
                      for i in range(0, len(out), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", screen[0], screen[1], 0x81, 0, 0) +
            bytes(range(12)) +
            b"," + struct.pack("<HHHHB", 0, 0, frame[0], frame[1], 0) + b"\x02" + blocks +
            b"\0;")


def cmyk_arithmetic_jpeg(side, scans):
    """A side x side CMYK JPEG of `scans` arithmetic-coded scans of the DC
    coefficients of all four components, with no data: fed no data, an
    arithmetic-coded scan decodes zeros to its end, a pass over every block."""
    frame = struct.pack(">BHHB", 8, side, side, 4) + b"".join(
        bytes([c, 0x11, 0]) for c in range(1, 5))
    scan = bytes([4]) + b"".join(bytes([c, 0]) for c in range(1, 5)) + b"\0\0\0"
    return (b"\xff\xd8" + jpeg_segment(0xDB, b"\0" + bytes([1] * 64)) +
            jpeg_segment(0xCA, frame) + jpeg_segment(0xDA, scan) * scans + b"\xff\xd9")


def png16(width, height):
    """A 16-bit RGBA PNG of zeros (transparent black)."""
    packer = zlib.compressobj(9)
    row = bytes(1 + 8 * width)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, 0)) +
            png_chunk(b"IDAT", data) + png_chunk(b"IEND", b""))


def still_pictures():
    pictures = [
        ("seed-png-1x1", png(1, 1)),
        ("seed-png-64x48", png(64, 48)),
        ("seed-png-at-the-bound", png(8192, 1)),
        ("seed-png-above-the-bound", png(8193, 1)),
        ("seed-png-huge-header", png(100000, 100000, rows=1)),
        ("seed-png-cut", png(64, 48)[:60]),
        ("seed-bmp-2x2", bmp(2, 2, bytes(16))),
        ("seed-bmp-huge-header", bmp(50000, -50000)),
        ("seed-gif-1x1", gif(1, 1, 1, 1)),
        ("seed-gif-frame-beyond-screen", gif(1, 1, 60000, 60000)),
        # The reader's size named the frame, and the decode allocated the
        # 1536x65535 screen.
        ("regression-gif-screen-above-the-bound",
         base64.b64decode("R0lGODlhAAb//4AAAAAAAP///yxNAQABAAACAkQBADs=")),
        ("seed-gif-empty-screen", gif(0, 0, 2, 2)),
        ("seed-not-a-picture", b"not a picture"),
        # Formats that are not decoded, whatever Qt could read: an icon whose
        # directory says 16x16 decoded its PNG at the PNG's 12000x12000, and
        # a drawing's size was asked by rendering it (an embedded picture, a
        # compressed file inflating to 512 MiB).
        ("regression-icon-holding-png-12000", icon_wrapping(zero_rows_png(12000, 12000))),
        ("regression-svg-embedding-png-12000", svg_with_image(zero_rows_png(12000, 12000))),
        ("regression-svgz-512mib-comment", svgz_with_comment(512 << 20)),
        # Qt's reader inflated and copied every compressed text chunk before
        # it named the size (7.9 MB each here), and read every scan of a
        # progressive picture however often one repeated.
        ("regression-png-text-chunks", png_with_text_chunks(4)),
        ("regression-jpeg-1000-scans", progressive_grey_jpeg(8192, 1024, 1000)),
        ("seed-jpeg-progressive-grey", progressive_grey_jpeg(64, 48, 1)),
        # Work far past the pixels, made small: compressed zeros behind a
        # 1x1 picture's row (16 MiB inflated; 1 GiB took a minute), a 1x1
        # GIF whose codes grow to 4096 pixels each and repeat (Qt's reader
        # walked each pixel past the frame), and sixteen bits a channel
        # (at 8192x8192 its fitting took a second copy).
        ("regression-png-1x1-spare-zeros", png_with_spare_zeros(16 << 20)),
        ("regression-gif-1x1-growing-string", gif_growing_string(2000)),
        # Frames were cut behind their own declared pixels, not behind the
        # screen they are drawn into: a 65535x65535 frame on a 1x1 screen
        # (a MiB of such codes: a minute). And what the decoder takes by
        # design but costs seconds, stopped by its budget: a CMYK picture
        # of 8192x8192 whose 32 arithmetic-coded scans carry no data (10 s).
        ("regression-gif-65535-frame-on-1x1-screen",
         gif_growing_string(2000, (1, 1), (65535, 65535))),
        ("regression-jpeg-cmyk-32-arithmetic-scans", cmyk_arithmetic_jpeg(8192, 32)),
        ("seed-png-16-bit-rgba", png16(64, 64)),
    ]
    made = subprocess.run(["ffmpeg", "-v", "quiet", "-f", "lavfi", "-i", "color=c=teal:s=16x16",
                           "-frames:v", "1", "-f", "mjpeg", "-"], capture_output=True)
    if made.returncode == 0 and made.stdout:
        pictures.append(("seed-jpeg-16x16", made.stdout))
        pictures.append(("seed-jpeg-huge-header", jpeg_with_size(made.stdout, 65000, 65000)))
        # libjpeg walked its list of comments, Exif and profile segments to
        # its end for each new one: 100 000 one-byte ones held it 21 s.
        for marker, kind in ((0xFE, "comments"), (0xE1, "exif"), (0xE2, "app2")):
            pictures.append(("regression-jpeg-behind-%s" % kind,
                             jpeg_behind_segments(made.stdout, marker, 3000)))
    # GIFs as an encoder writes them (its codes, clears and full tables),
    # one frame and three.
    for name, source, frames in (("seed-gif-busy", "testsrc=s=96x64:r=5", "1"),
                                 ("seed-gif-busy-frames", "testsrc=s=96x64:r=5", "3"),
                                 ("seed-gif-noise", "cellauto=s=160x120:rule=30", "1")):
        made = subprocess.run(["ffmpeg", "-v", "quiet", "-f", "lavfi", "-i", source,
                               "-frames:v", frames, "-f", "gif", "-"], capture_output=True)
        if made.returncode == 0 and made.stdout:
            pictures.append((name, made.stdout))
    return pictures


if __name__ == "__main__":
    main()
