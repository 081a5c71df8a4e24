#!/usr/bin/env bash
# Fails when product code reads a socket outside the readers that bound what
# a peer's bytes can cost: core/channelreader (ChannelReader, for every
# channel read from an event loop) and core/socketchunks (SocketChunks, for a
# blocking exchange or a polling worker with a bound of its own).
#
# What it holds: every .cpp and .h of every folder of the build, of every
# program under tools/ and the top main.cpp is read, with its comments (// and
# /* */) taken out. A file speaks to a peer when it or its header/source names
# a socket class, a network reply, request manager or datagram, a QIODevice
# taken by pointer or reference, a socket's getter (socket()->) or recv*; each
# read in it (read, readAll, readLine, peek, getChar, readDatagram,
# receiveDatagram, readRawData, readBytes, a QDataStream's >>, recv*,
# waitForReadyRead) is a read of outside bytes. It goes through those two
# readers or is a call site on the list below, named by its file, its call and
# how many lines make it, with the reason it was let through.
# What it cannot hold: it reads words, not types. A socket reached through a
# name that says nothing of one (a type alias, a getter of another name, a
# pointer handed in from a file that names none) is not seen.
#
#     scripts/check-socket-reads.sh             # the repository
#     scripts/check-socket-reads.sh --self-test # every planted read must fail
#     scripts/check-socket-reads.sh ROOT        # another tree (the self-test)
#
# KIVRUN_SOCKET_READ_EXCEPTIONS=none drops the list; a file's path in it
# takes the list from that file, an entry a line.
set -euo pipefail

if [[ "${1:-}" == "--self-test" ]]; then
    here=$(cd "$(dirname "$0")" && pwd)
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    mkdir -p "$tree/discovery" "$tree/core" "$tree/connection" "$tree/session" \
        "$tree/tools/kivrun-cast"
    plant() { cat >"$tree/$1"; }
    plant discovery/planted.cpp <<'EOF'
#include <QUdpSocket>
void drain(QUdpSocket &socket)
{
    char bytes[512];
    while (socket.hasPendingDatagrams()) {
        socket.readDatagram(bytes, sizeof bytes);
    }
}
EOF
    plant connection/inline.h <<'EOF'
#include <QTcpSocket>
inline QByteArray take(QTcpSocket *socket)
{ return socket->readAll(); }
EOF
    plant connection/device.cpp <<'EOF'
QByteArray drain(QIODevice *device)
{
    return device->read(64);
}
EOF
    plant session/reply.cpp <<'EOF'
void fetch(QNetworkAccessManager *manager, const QNetworkRequest &request)
{
    auto reply = manager->get(request);
    QObject::connect(reply, &QObject::destroyed, [reply] {
        handle(reply->readAll());
    });
}
EOF
    plant session/getter.cpp <<'EOF'
#include "session/link.h"
void Link::watch()
{
    connect(this, &Link::ready, [this] { take(m_link->socket()->readAll()); });
}
EOF
    plant connection/many.cpp <<'EOF'
#include <sys/socket.h>
int drain(int fd, mmsghdr *messages)
{
    return recvmmsg(fd, messages, 8, 0, nullptr);
}
EOF
    plant connection/chars.cpp <<'EOF'
#include <QTcpSocket>
char next(QTcpSocket *socket)
{
    char c = 0;
    socket->getChar(&c);
    QDataStream in(socket);
    quint32 value = 0;
    in >> value;
    char raw[4];
    in.readRawData(raw, 4);
    std::vector<std::vector<int>> shifts;
    return c + char(value >> 8);
}
EOF
    plant tools/kivrun-cast/planted.cpp <<'EOF'
#include <QTcpSocket>
QByteArray answer(QTcpSocket &socket) { return socket.readAll(); }
EOF
    plant main.cpp <<'EOF'
#include <QLocalSocket>
int main() { QLocalSocket socket; socket.readAll(); }
EOF
    # A reader's own files, comments and a declaration are not reads.
    plant core/channelreader.cpp <<'EOF'
#include <QUdpSocket>
QByteArray take(QUdpSocket *socket) { return socket->receiveDatagram(64).data(); }
EOF
    plant discovery/quiet.cpp <<'EOF'
#include <QUdpSocket>
// socket.readDatagram(...) would hold the window's thread.
/* socket.readAll() either,
   nor socket.read(4) */
void read();
QByteArray Quiet::read(QUdpSocket *socket);
EOF
    if output=$(KIVRUN_SOCKET_READ_EXCEPTIONS=none "$here/check-socket-reads.sh" "$tree" 2>&1); then
        echo "check-socket-reads: the planted reads were not found" >&2
        exit 1
    fi
    for site in discovery/planted.cpp:6 connection/inline.h:3 connection/device.cpp:3 \
        session/reply.cpp:5 session/getter.cpp:4 connection/many.cpp:4 connection/chars.cpp:5 \
        connection/chars.cpp:8 connection/chars.cpp:10 tools/kivrun-cast/planted.cpp:2 main.cpp:2; do
        if ! grep -q "^$site:" <<<"$output"; then
            echo "check-socket-reads: the self-test missed the read at $site:" >&2
            echo "$output" >&2
            exit 1
        fi
    done
    if grep -q '^discovery/quiet.cpp:\|^core/channelreader\|^connection/chars.cpp:1[12]:' <<<"$output"; then
        echo "check-socket-reads: the self-test found the wrong lines:" >&2
        echo "$output" >&2
        exit 1
    fi
    rm "$tree/discovery/planted.cpp" "$tree/connection/inline.h" "$tree/connection/device.cpp" \
        "$tree/session/reply.cpp" "$tree/session/getter.cpp" "$tree/connection/many.cpp" \
        "$tree/connection/chars.cpp" "$tree/tools/kivrun-cast/planted.cpp" "$tree/main.cpp"
    if ! KIVRUN_SOCKET_READ_EXCEPTIONS=none "$here/check-socket-reads.sh" "$tree"; then
        echo "check-socket-reads: a clean tree failed" >&2
        exit 1
    fi
    # A listed call site holds its own lines only: a new read in that file
    # fails, and so does an entry that no longer matches.
    list="$tree/exceptions"
    echo "connection/listed.cpp|readAll|1|a planted exchange" >"$list"
    plant connection/listed.cpp <<'EOF'
#include <QTcpSocket>
QByteArray first(QTcpSocket &socket) { return socket.readAll(); }
EOF
    if ! KIVRUN_SOCKET_READ_EXCEPTIONS="$list" "$here/check-socket-reads.sh" "$tree"; then
        echo "check-socket-reads: a listed read failed" >&2
        exit 1
    fi
    echo "QByteArray second(QTcpSocket &socket) { return socket.readAll(); }" >>"$tree/connection/listed.cpp"
    if output=$(KIVRUN_SOCKET_READ_EXCEPTIONS="$list" "$here/check-socket-reads.sh" "$tree" 2>&1) ||
        ! grep -q 'connection/listed.cpp: readAll" matches 2 read lines, not 1' <<<"$output"; then
        echo "check-socket-reads: a new read in a listed file was let through:" >&2
        echo "$output" >&2
        exit 1
    fi
    rm "$tree/connection/listed.cpp"
    # A folder of the build without a row fails.
    mkdir -p "$tree/newfolder"
    touch "$tree/newfolder/CMakeLists.txt"
    if output=$(KIVRUN_SOCKET_READ_EXCEPTIONS=none "$here/check-socket-reads.sh" "$tree" 2>&1) ||
        ! grep -q 'newfolder has no row' <<<"$output"; then
        echo "check-socket-reads: a folder without a row was let through:" >&2
        echo "$output" >&2
        exit 1
    fi
    exit 0
fi

cd "${1:-$(dirname "$0")/..}"

# Every folder of the build has its row, and so does every program under
# tools/: a new one fails until it is given one. checked: its files are
# read; a row says why when they are not.
declare -A rows=(
    [annotation]=checked [capture]=checked [chooser]=checked [connection]=checked
    [controlservice]=checked [core]=checked [discovery]=checked [encoder]=checked
    [localservers]=checked [mainwindow]=checked [platform]=checked [prompts]=checked
    [receiverview]=checked [resources]=checked [session]=checked [settings]=checked
    [uikit]=checked [tools/kivrun-cast]=checked [tools/virtualdisplay]=checked
)
failed=0
for entry in */ tools/*/; do
    [[ -d "$entry" ]] || continue
    folder=${entry%/}
    case "$folder" in
    tests | bench | fuzz | tools | build* | Testing | scripts) continue ;;
    esac
    if [[ (-f "$entry/CMakeLists.txt" || "$folder" == tools/*) && -z "${rows[$folder]:-}" ]]; then
        echo "check-socket-reads: $folder has no row in this script's table" >&2
        failed=1
    fi
done

# The readers themselves, header and source.
readers='^core/(channelreader|socketchunks)\.(cpp|h)$'

# Reviewed call sites: path|call|how many|why. A call is the name of the read
# as it stands in the line (read, readAll, getChar, >> of a QDataStream...);
# an entry that matches another number of lines fails, so a new read in a
# listed file does not slip in under an old entry.
exceptions=(
    "capture/cusbdevice.cpp|read|2|the cancel event's counter (an eventfd), not a socket"
    "capture/cusbdevice.cpp|recv|1|the virtual USB service on a local socket: a blocking exchange that asks for a reply of a fixed length and reads no more"
    "capture/desktop_mouse.cpp|read|1|reads the X server's cursor, not a socket"
    "connection/desktop_heartbeat.cpp|read|1|a blocking exchange: the socket holds one chunk (SocketChunks::bound), at most 64 replies an exchange"
    "connection/desktop_heartbeat.cpp|readAll|1|the same exchange: what is left of the one chunk, dropped"
    "connection/desktop_heartbeat.cpp|waitForReadyRead|1|the same exchange, slice by slice within its time-out"
    "connection/httprequest.cpp|peek|1|a blocking HTTP exchange: a line looked at in pieces up to a cap"
    "connection/httprequest.cpp|read|3|the same exchange: lines read in pieces up to a cap, a body up to its length and cap"
    "connection/receivertextchannel.cpp|readAll|4|a blocking exchange: the socket holds one chunk, a reply is at most 64 KiB within its time-out"
    "connection/receivertextchannel.cpp|waitForReadyRead|2|the same exchange, within its time-out"
    "connection/socketowner.cpp|read|2|the moderator's socket worker: its own chunk reader (one chunk, handed to ChannelReader::feed) and its wake-up counter"
    "connection/socketowner.cpp|waitForReadyRead|1|the same worker: a look (0 ms) that lets Qt take what the kernel holds, a chunk at most"
    "controlservice/apimessagehandlers.cpp|read|1|reads its token file, not a socket"
    "controlservice/tcpconnectionhandler.cpp|readAll|1|the local control service (loopback, its token; the client never starts it): what comes is framed into lines of at most 64 KiB"
    "core/singleapplication.cpp|read|2|a second copy's message on the user's own local socket, and the shared memory block: a header of fixed size, then the length it names"
    "core/singleapplication.cpp|peek|1|the same message: its header of fixed size"
    "core/singleapplication.cpp|readAll|4|the same message, up to the length its header names"
    "core/singleapplication.cpp|waitForReadyRead|2|the same message, within its time-out"
    "core/socketwaits.cpp|waitForReadyRead|1|waits, slice by slice, for bytes to be there and reads none: its callers read through SocketChunks"
    "core/zipstreamwriter.cpp|read|1|reads the files it packs (a file behind its QIODevice), not a socket"
    "localservers/httpserver/httpconnection.cpp|recv|2|the file server's poll loop: a fixed buffer a read, a request head up to its cap, and a bounded drain at the close"
    "localservers/httpserver/httpworkers.cpp|read|1|reads the workers' wake-up counter, not a socket"
    "localservers/localcommunicationreceiver.cpp|receiveDatagram|1|the stop listener: datagrams of this PC's loopback only, a polling worker of its own"
    "mainwindow/ovelaclientmain_logs.cpp|readAll|1|the receiver's log archive: a 1 MiB read buffer, a 64 MiB cap and a progress floor"
    "platform/crashinfor.cpp|readAll|1|the crash endpoint's answer (the configured report server, not the LAN), read whole once its reply has finished; it has no cap of its own yet"
    "platform/crashinfor.cpp|read|2|reads the crash marker and the report file, not a socket"
    "platform/icmpecho.cpp|recvfrom|1|ping replies: a fixed buffer a read, without waiting, a bounded number a probe"
    "platform/virtualdisplayprotocol.cpp|recv|1|the virtual display service on a local socket: a reply header of fixed size"
    "receiverview/airplay/httpd.cpp|recv|1|the built-in receiver's poll loop: a fixed buffer, one read per connection a pass"
    "receiverview/airplay/rtpaudioreceiver.cpp|recvfrom|2|the built-in receiver's sound: a datagram a socket a pass of its poll loop, without waiting"
    "receiverview/airplay/rtpaudioreceiver.cpp|recv|1|the same loop's timing socket, a datagram a pass, without waiting"
    "receiverview/airplay/tcpserver.cpp|recv|1|the built-in receiver's return stream: 1 KiB a read, one read per connection a pass"
    "receiverview/camerapromonitor.cpp|read|2|a blocking request and reply: at most 64 KiB within the request's time-out"
    "receiverview/camerapromonitor.cpp|waitForReadyRead|2|the same reply, within its time-out"
    "session/desktop_rtsp.cpp|read|4|the session's replies through SessionReplyReader: a reply's cap during a request"
    "session/desktop_rtsp.cpp|waitForReadyRead|1|a look (0 ms) between requests that lets Qt take a chunk for the reader"
    "session/sessioncontrolrequest.cpp|readAll|3|SessionReplyReader: a reply's cap (64 KiB) within its deadline, what is past it dropped"
    "session/sessioncontrolrequest.cpp|waitForReadyRead|1|SessionReplyReader, within its deadline"
    "settings/update/updatemanager.cpp|readAll|1|the update server's version answer (the configured server, not the LAN), read whole once its reply has finished; it has no cap of its own yet"
    "settings/update/downloadmanagerhttp.cpp|readAll|1|the update download: a size cap on the bytes as sent, and a transfer that stops making progress ends"
    "tools/virtualdisplay/main.cpp|recv|1|the display helper's local socket: 256 bytes a read, requests of fixed size taken out at once"
)
if [[ "${KIVRUN_SOCKET_READ_EXCEPTIONS:-}" == none ]]; then
    exceptions=()
elif [[ -n "${KIVRUN_SOCKET_READ_EXCEPTIONS:-}" ]]; then
    mapfile -t exceptions <"$KIVRUN_SOCKET_READ_EXCEPTIONS"
fi

# A file speaks to a peer when it (or its header or source) names a socket, a
# network reply or request manager, a datagram, a device taken by pointer or
# reference (a socket may stand behind it), a socket's getter, or recv*.
socket_words='Q(Tcp|Udp|Abstract|Local|Ssl)Socket|QNetwork(Reply|AccessManager|Datagram)|QIODevice[[:space:]]*[*&]|\brecv(from|msg|mmsg)?[[:space:]]*\(|\b[A-Za-z_]*[sS]ocket[[:space:]]*(\(\))?[[:space:]]*(->|\.)'
read_calls='(\.|->|::|[^A-Za-z0-9_])(read|readAll|readLine|peek|getChar|readDatagram|receiveDatagram|readRawData|readBytes|skipRawData|recv|recvfrom|recvmsg|recvmmsg|waitForReadyRead)[[:space:]]*\('
# A QDataStream's >> (spaced as a binary operator; a template's closing >> is
# not).
stream_read='[[:space:]]>>[[:space:]]+[A-Za-z_(]'
# A declaration or definition of a function of that name is no read.
declaration='[[:space:]]*([A-Za-z_][A-Za-z0-9_:<>]*[[:space:]*&]+)+([A-Za-z_][A-Za-z0-9_]*::)*(read|readAll|readLine|peek|getChar|readRawData|readBytes)[[:space:]]*\('

# The source without its comments, line numbers kept.
clean() {
    perl -0pe 's{/\*.*?\*/}{ $& =~ s/[^\n]//gr }gse; s{//[^\n]*}{}g' "$1"
}

files=()
for folder in "${!rows[@]}"; do
    [[ "${rows[$folder]}" == checked && -d "$folder" ]] || continue
    while IFS= read -r file; do
        files+=("$file")
    done < <(find "$folder" -type f \( -name '*.cpp' -o -name '*.h' \))
done
for file in *.cpp; do
    [[ -f "$file" ]] && files+=("$file")
done
mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u)

declare -A seen=()
told=0
for file in "${files[@]}"; do
    [[ "$file" =~ $readers ]] && continue
    text=$(clean "$file")
    pair=
    case "$file" in
    *.cpp) pair="${file%.cpp}.h" ;;
    *.h) pair="${file%.h}.cpp" ;;
    esac
    if ! grep -qE "$socket_words" <<<"$text" &&
        ! { [[ -f "$pair" ]] && clean "$pair" | grep -qE "$socket_words"; }; then
        continue
    fi
    pattern=$read_calls
    if grep -q 'QDataStream' <<<"$text"; then
        pattern="$read_calls|$stream_read"
    fi
    found=$(grep -nE "$pattern" <<<"$text" | grep -vE "^[0-9]+:$declaration" || true)
    [[ -n "$found" ]] || continue
    while IFS= read -r hit; do
        line=${hit#*:}
        # The line's first read names it.
        call=$(grep -oE "$pattern" <<<"$line" | head -1)
        if [[ "$call" == *'>>'* ]]; then
            call='>>'
        else
            call=$(grep -oE '[A-Za-z_]+[[:space:]]*\($' <<<"$call" | tr -d ' (')
        fi
        allowed=0
        for entry in "${exceptions[@]}"; do
            path=${entry%%|*}
            rest=${entry#*|}
            if [[ "$path" == "$file" && "${rest%%|*}" == "$call" ]]; then
                allowed=1
                seen[$path|$call]=$((${seen[$path|$call]:-0} + 1))
                break
            fi
        done
        [[ $allowed -eq 1 ]] && continue
        if [[ $told -eq 0 ]]; then
            echo "check-socket-reads: read sockets through ChannelReader (core/channelreader.h) or," >&2
            echo "for a blocking exchange, SocketChunks with a bound of its own:" >&2
            told=1
        fi
        failed=1
        echo "$file:$hit" >&2
    done <<<"$found"
done

for entry in "${exceptions[@]}"; do
    path=${entry%%|*}
    rest=${entry#*|}
    call=${rest%%|*}
    rest=${rest#*|}
    lines=${rest%%|*}
    count=${seen[$path|$call]:-0}
    if [[ $count -ne $lines ]]; then
        echo "check-socket-reads: the exception \"$path: $call\" matches $count read lines, not $lines" >&2
        failed=1
    fi
done
exit $failed
