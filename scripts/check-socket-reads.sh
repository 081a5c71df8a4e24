#!/usr/bin/env bash
# Fails when product code reads a socket outside the readers that bound what
# a peer's bytes can cost: core/channelreader (ChannelReader, for every
# channel read from an event loop) and core/socketchunks (SocketChunks, for a
# blocking exchange or a polling worker with a bound of its own). A file that
# names a socket (a Qt socket class, a network reply or datagram, recv*) and
# calls read, readAll, readLine, peek, readDatagram, receiveDatagram, recv*
# or waitForReadyRead is a reader of outside bytes; it goes through those two
# or is on the list below, each entry with the reason it was let through.
# Source files are read (a header only tells whether its source names a
# socket): a declaration such as "void read();" is no read.
# An entry that no longer reads anything fails too, so the list stays true.
#
#     scripts/check-socket-reads.sh             # the repository
#     scripts/check-socket-reads.sh --self-test # a planted read must fail
#     scripts/check-socket-reads.sh ROOT        # another tree (the self-test)
set -euo pipefail

if [[ "${1:-}" == "--self-test" ]]; then
    here=$(cd "$(dirname "$0")" && pwd)
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    mkdir -p "$tree/discovery" "$tree/core"
    cat >"$tree/discovery/planted.cpp" <<'EOF'
#include <QUdpSocket>
void drain(QUdpSocket &socket)
{
    char bytes[512];
    while (socket.hasPendingDatagrams()) {
        socket.readDatagram(bytes, sizeof bytes);
    }
}
EOF
    # A reader's own file and a comment are not reads.
    cat >"$tree/core/channelreader.cpp" <<'EOF'
#include <QUdpSocket>
QByteArray take(QUdpSocket *socket) { return socket->receiveDatagram(64).data(); }
EOF
    cat >"$tree/discovery/quiet.cpp" <<'EOF'
#include <QUdpSocket>
// socket.readDatagram(...) would hold the window's thread.
EOF
    if output=$(KIVRUN_SOCKET_READ_EXCEPTIONS=none "$here/check-socket-reads.sh" "$tree" 2>&1); then
        echo "check-socket-reads: the planted read was not found" >&2
        exit 1
    fi
    if ! grep -q 'discovery/planted.cpp:6:' <<<"$output" || grep -q '^discovery/quiet.cpp:\|^core/channelreader' <<<"$output"; then
        echo "check-socket-reads: the self-test found the wrong lines:" >&2
        echo "$output" >&2
        exit 1
    fi
    rm "$tree/discovery/planted.cpp"
    if ! KIVRUN_SOCKET_READ_EXCEPTIONS=none "$here/check-socket-reads.sh" "$tree"; then
        echo "check-socket-reads: a clean tree failed" >&2
        exit 1
    fi
    exit 0
fi

cd "${1:-$(dirname "$0")/..}"

folders=(annotation capture chooser connection core discovery encoder localservers mainwindow
         platform prompts receiverview session settings uikit controlservice)
readers='^core/(channelreader|socketchunks)\.cpp$'

# Reviewed exceptions: path|why. The local control service's paths move with
# its folder.
exceptions=(
    "capture/cusbdevice.cpp|the virtual USB service on a local socket: a blocking exchange that asks for a reply of a fixed length and reads no more"
    "capture/desktop_mouse.cpp|reads the X server's cursor, not a socket"
    "connection/desktop_heartbeat.cpp|a blocking exchange: the socket holds one chunk (SocketChunks::bound), at most 64 replies an exchange"
    "connection/receivertextchannel.cpp|a blocking exchange: the socket holds one chunk, a reply is at most 64 KiB within its time-out"
    "connection/httprequest.cpp|a blocking HTTP exchange: lines read in pieces up to a cap, a body up to its length and cap"
    "controlservice/apimessagehandlers.cpp|reads its token file, not a socket"
    "connection/socketowner.cpp|the moderator's socket worker: one chunk at a time, handed to ChannelReader::feed, the next only once it is done"
    "core/socketwaits.cpp|waits, slice by slice, for bytes to be there and reads none: its callers read through SocketChunks"
    "core/singleapplication.cpp|a second copy's message on the user's own local socket: a header of fixed size, then the length it names"
    "localservers/httpserver/httpconnection.cpp|the file server's poll loop: a fixed buffer a read, a request head up to its cap"
    "localservers/httpserver/httpworkers.cpp|reads the workers' wake-up counter, not a socket"
    "localservers/localcommunicationreceiver.cpp|the stop listener: datagrams of this PC's loopback only, a polling worker of its own"
    "controlservice/tcpconnectionhandler.cpp|the local control service (loopback, its token; the client never starts it): what comes is framed into lines of at most 64 KiB"
    "mainwindow/ovelaclientmain_logs.cpp|the receiver's log archive: a 1 MiB read buffer, a 64 MiB cap and a progress floor"
    "platform/crashinfor.cpp|the crash endpoint's answer (the configured report server, not the LAN), read whole once its reply has finished; it has no cap of its own yet"
    "platform/icmpecho.cpp|ping replies: a fixed buffer a read, without waiting, a bounded number a probe"
    "platform/screencapture.cpp|reads the X server's pictures (XShm), not a socket"
    "platform/virtualdisplayprotocol.cpp|the virtual display service on a local socket: a reply header of fixed size"
    "receiverview/airplay/httpd.cpp|the built-in receiver's poll loop: a fixed buffer, one read per connection a pass"
    "receiverview/airplay/rtpaudioreceiver.cpp|the built-in receiver's sound: a datagram a socket a pass of its poll loop, without waiting"
    "receiverview/airplay/tcpserver.cpp|the built-in receiver's return stream: 1 KiB a read, one read per connection a pass"
    "receiverview/camerapromonitor.cpp|a blocking request and reply: at most 64 KiB within the request's time-out"
    "session/desktop_rtsp.cpp|the session's replies through SessionReplyReader: a reply's cap during a request, a chunk a pass between"
    "session/sessioncontrolrequest.cpp|SessionReplyReader: a reply's cap (64 KiB) within its deadline"
    "settings/update/updatemanager.cpp|the update server's version answer (the configured server, not the LAN), read whole once its reply has finished; it has no cap of its own yet"
    "settings/update/downloadmanagerhttp.cpp|the update download: a size cap on the bytes as sent, and a transfer that stops making progress ends"
)
if [[ "${KIVRUN_SOCKET_READ_EXCEPTIONS:-}" == none ]]; then
    exceptions=()
fi
declare -A allowed=()
for entry in "${exceptions[@]}"; do
    allowed[${entry%%|*}]=1
done

socket_words='Q(Tcp|Udp|Abstract|Local|Ssl)Socket|QNetworkReply|QNetworkDatagram|\brecv(from|msg)?[[:space:]]*\(|\b[A-Za-z_]*[sS]ocket(->|\.)'
read_calls='(\.|->|::|[^A-Za-z0-9_])(read|readAll|readLine|peek|readDatagram|receiveDatagram|recv|recvfrom|recvmsg|waitForReadyRead)[[:space:]]*\('

files=()
for folder in "${folders[@]}"; do
    [[ -d "$folder" ]] || continue
    while IFS= read -r file; do
        files+=("$file")
    done < <(find "$folder" -type f -name '*.cpp' | sort)
done

failed=0
declare -A reading=()
for file in "${files[@]}"; do
    header="${file%.cpp}.h"
    if ! grep -qE "$socket_words" "$file" && ! { [[ "$file" == *.cpp && -f "$header" ]] && grep -qE "$socket_words" "$header"; }; then
        continue
    fi
    found=$(grep -nE "$read_calls" "$file" | grep -Ev '^[0-9]+:[[:space:]]*//' || true)
    [[ -n "$found" ]] || continue
    reading[$file]=1
    if [[ "$file" =~ $readers || -n "${allowed[$file]:-}" ]]; then
        continue
    fi
    if [[ $failed -eq 0 ]]; then
        echo "check-socket-reads: read sockets through ChannelReader (core/channelreader.h) or," >&2
        echo "for a blocking exchange, SocketChunks with a bound of its own:" >&2
    fi
    failed=1
    sed "s|^|$file:|" <<<"$found" >&2
done

for entry in "${exceptions[@]}"; do
    path=${entry%%|*}
    if [[ -z "${reading[$path]:-}" ]]; then
        # A folder that moved keeps its entry until the list is mended.
        echo "check-socket-reads: $path is listed as an exception but reads no socket" >&2
        failed=1
    fi
done
exit $failed
