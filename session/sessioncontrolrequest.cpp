/*
 * Builds the text heads and binary property-list bodies of the session-control requests, and turns
 * the receiver's replies into plain structs. A body is made before its head, because the head
 * states the body's length. SessionReplyReader collects the bytes of one connection, cuts them
 * into whole replies by Content-Length and matches them to a request by CSeq; the parsers then
 * work on the bytes it hands out. SETUP replies are read as property lists and OPTIONS replies as
 * JSON. A parser that misses something it requires returns its struct with the defaults, so
 * callers test the has... flags or a zero port. The reader keeps unread bytes between calls, so
 * stale ones are drained before the next request goes out.
 */
#include "session/sessioncontrolrequest.h"

#include "core/jsontext.h"
#include "core/loghub.h"
#include "session/bplistexpansion.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTcpSocket>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

namespace
{

// plist_free releases a node with everything below it, so a PlistPtr may hold a root only. Nodes
// fetched from a dictionary or array stay owned by that root.
struct PlistDeleter {
    void operator()(void *node) const
    {
        if (node != nullptr) {
            plist_free(static_cast<plist_t>(node));
        }
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The library allocates the output, so it is copied and then released with the library's own free
// function. If the conversion yields nothing, the result is an empty array.
QByteArray toBinary(plist_t root)
{
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    QByteArray out;
    if (bin != nullptr) {
        out = QByteArray(bin, int(length));
        plist_to_bin_free(bin);
    }
    return out;
}

// Returns null for an empty, refused or unreadable body, so callers need just one test.
PlistPtr fromBinary(const QByteArray &body)
{
    if (body.isEmpty()) {
        return PlistPtr();
    }
    // Counted before libplist sees the body: objects in a binary list can refer to each other, so
    // a few bytes may unfold into a huge or endless tree.
    if (BinaryPlistExpansion::expandedObjectCount(body) < 0) {
        LOG_WARN() << "Session control: property list refused (malformed, looped or more than"
                   << BinaryPlistExpansion::kMaxObjects << "objects once read);" << body.size()
                   << "bytes";
        return PlistPtr();
    }
    plist_t root = nullptr;
    plist_from_bin(body.constData(), uint32_t(body.size()), &root);
    return PlistPtr(root);
}

plist_t dataNode(const QByteArray &bytes)
{
    return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
}

// Each node passes into its parent: the stream into the array, the array into the dictionary. The
// caller then owns the returned root alone and must not free the stream itself.
plist_t wrapStreams(plist_t stream)
{
    plist_t streams = plist_new_array();
    plist_array_append_item(streams, stream);
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "streams", streams);
    return root;
}

// A string node's bytes, all of them: plist_get_string_val aborts the process
// (an assertion) on a string that holds a NUL byte.
QByteArray stringValue(plist_t node)
{
    // The pointer belongs to the node, so the bytes are copied out before the tree is freed.
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    if (text == nullptr) {
        return QByteArray();
    }
    return QByteArray(text, int(qMin<uint64_t>(length, uint64_t(INT_MAX))));
}

// A first-SETUP value: the receiver writes decimal text; an integer node is
// taken as well. Any other type makes the value absent.
bool readNumber(plist_t node, int *out)
{
    if (node == nullptr) {
        return false;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        // A string holding a NUL is text that is no number.
        const QByteArray text = stringValue(node);
        bool ok = false;
        // Text that is no number still counts as present, with the value 0: " 30 " gives 30, "abc"
        // gives 0, and both return true. Only a missing node or another node type returns false.
        const qlonglong value = text.contains('\0') ? 0 : text.trimmed().toLongLong(&ok);
        *out = ok ? int(qBound<qlonglong>(INT_MIN, value, INT_MAX)) : 0;
        return true;
    }
    // Capped before the cast: 4294967297 becomes INT_MAX, where a plain cast to int would leave 1.
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        *out = int(qMin<uint64_t>(value, uint64_t(INT_MAX)));
        return true;
    }
    default:
        return false;
    }
}

// Stricter than readNumber: only an integer node counts, so a port written as text is absent.
// Absent means 0 with *present false.
int readPort(plist_t node, bool *present)
{
    *present = false;
    if (node == nullptr || plist_get_node_type(node) != PLIST_UINT) {
        return 0;
    }
    // Compared at 64 bits, so 65537 is rejected and not cut down to port 1.
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    if (value < 1 || value > 65535) {
        return 0;
    }
    *present = true;
    return int(value);
}

// Numbers and numeric text both go through double, are clamped to the int range and lose their
// fraction: "29.97" gives 29. Text that does not parse, and values of other types, give 0.
int jsonInt(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? int(qBound(double(INT_MIN), number, double(INT_MAX))) : 0;
    }
    return int(qBound(double(INT_MIN), value.toDouble(), double(INT_MAX)));
}

} // namespace

namespace SessionControlRequest
{

// contentLength must be the exact size of the body sent after this head. The several-string form
// of arg() fills all places in one pass, so a "%2" inside the address text is not taken for a
// place marker.
QByteArray firstSetupHeader(const QString &ip, int cseq, int aspectRatio, int contentLength)
{
    return QString("SETUP rtsp://%1 RTSP/1.0\r\nCSeq: %2\r\nUser-Agent: Ovela (Ovela 1.0)\r\n"
                   "AspectRatio: %3\r\nContent-Length: %4\r\n\r\n")
        .arg(ip, QString::number(cseq), QString::number(aspectRatio),
             QString::number(contentLength))
        .toLatin1();
}

QByteArray secondSetupHeader(const QString &ip, int cseq, int contentLength)
{
    return QString("SETUP rtsp://%1 RTSP/1.0\r\nCSeq: %2\r\nUser-Agent: Ovela (Ovela 1.0)\r\n"
                   "Content-Length: %3\r\n\r\n")
        .arg(ip, QString::number(cseq), QString::number(contentLength))
        .toLatin1();
}

// Has no body, hence the fixed length of 0. The reply to it is the JSON that parseOptionsReply
// reads.
QByteArray optionsHeader(const QString &ip, int cseq, int slideShow, int windowSharePause)
{
    return QString("OPTIONS rtsp://%1 RTSP/1.0\r\nCSeq: %2\r\nUser-Agent: Ovela (Ovela 1.0)\r\n"
                   "PPTSlideShow: %3\r\nWindowSharePause: %4\r\nContent-Length: %5\r\n\r\n")
        .arg(ip, QString::number(cseq), QString::number(slideShow),
             QString::number(windowSharePause), QString::number(0))
        .toLatin1();
}

QByteArray setParameterHeader(const QString &ip, int cseq, int aspectRatio)
{
    return QString(
               "SET_PARAMETER rtsp://%1 RTSP/1.0\r\nCSeq: %2\r\nUser-Agent: Ovela (Ovela 1.0)\r\n"
               "Content-Length: %3\r\nAspectRatio: %4\r\n\r\n")
        .arg(ip, QString::number(cseq), QString::number(0), QString::number(aspectRatio))
        .toLatin1();
}

QByteArray teardownHeader(const QString &ip, int cseq, int contentLength)
{
    return QString("TEARDOWN rtsp://%1 RTSP/1.0\r\nCSeq: %2\r\nUser-Agent: Ovela (Ovela 1.0)\r\n"
                   "Content-Length: %3\r\n\r\n")
        .arg(ip, QString::number(cseq), QString::number(contentLength))
        .toLatin1();
}

// The optional flags are left out when off, not written as false. The stream node has no owner
// until wrapStreams puts it under the root, which PlistPtr then frees.
QByteArray firstSetupBody(const SetupIdentity &identity)
{
    plist_t stream = plist_new_dict();
    plist_dict_set_item(stream, "type", plist_new_uint(110));
    plist_dict_set_item(stream, "windowStream", plist_new_bool(1));
    if (identity.windows8Up) {
        plist_dict_set_item(stream, "window8upVersion", plist_new_bool(1));
    }
    if (identity.extendScreen) {
        plist_dict_set_item(stream, "extend_screen", plist_new_bool(1));
    }
    // This flag goes out as an integer, while the flags around it are booleans.
    if (identity.dualScreen) {
        plist_dict_set_item(stream, "dualscreen", plist_new_uint(1));
    }
    // The identity goes out as data nodes, not strings. The name is UTF-8, as it may hold any
    // characters; address and MAC need no more than Latin-1.
    plist_dict_set_item(stream, "machine_name", dataNode(identity.machineName.toUtf8()));
    plist_dict_set_item(stream, "machine_ip", dataNode(identity.machineIp.toLatin1()));
    plist_dict_set_item(stream, "machine_mac_address", dataNode(identity.machineMac.toLatin1()));
    plist_dict_set_item(stream, "showKeyboardMenu", plist_new_bool(1));
    plist_dict_set_item(stream, "allkeyboard", plist_new_bool(1));
    PlistPtr root(wrapStreams(stream));
    return toBinary(static_cast<plist_t>(root.get()));
}

QByteArray secondSetupBody()
{
    plist_t stream = plist_new_dict();
    plist_dict_set_item(stream, "type", plist_new_uint(96));
    plist_dict_set_item(stream, "audioFormat", plist_new_uint(16777216));
    PlistPtr root(wrapStreams(stream));
    return toBinary(static_cast<plist_t>(root.get()));
}

// All or nothing for the four numbers: if one is missing or of a wrong type, the reply keeps its
// defaults. The format is optional and has its own flag.
SetupReply parseSetupReply(const QByteArray &body)
{
    SetupReply reply;
    PlistPtr root = fromBinary(body);
    plist_t dict = static_cast<plist_t>(root.get());
    if (dict == nullptr || plist_get_node_type(dict) != PLIST_DICT) {
        return reply;
    }
    int width = 0;
    int height = 0;
    int frameRate = 0;
    int feature = 0;
    // A missing key yields a null node, which readNumber turns down. The values stay in locals
    // until all four are read, so a half-filled reply cannot get out.
    if (!readNumber(plist_dict_get_item(dict, "casting_win_width"), &width) ||
        !readNumber(plist_dict_get_item(dict, "casting_win_height"), &height) ||
        !readNumber(plist_dict_get_item(dict, "Framerate"), &frameRate) ||
        !readNumber(plist_dict_get_item(dict, "feature"), &feature)) {
        return reply;
    }
    reply.hasParams = true;
    reply.width = boundedSide(width);
    reply.height = boundedSide(height);
    reply.frameRate = boundedFrameRate(frameRate);
    reply.feature = feature;
    plist_t format = plist_dict_get_item(dict, "format");
    if (format != nullptr && plist_get_node_type(format) == PLIST_STRING) {
        reply.hasFormat = true;
        // An exact match: any other text leaves useHevc false while hasFormat is true.
        reply.useHevc = stringValue(format) == QByteArrayLiteral("video:h265");
    }
    return reply;
}

// Reads the first entry of the "streams" array and ignores further ones. An empty array, or an
// entry that is no dictionary, gives the defaults.
PortsReply parsePortsReply(const QByteArray &body)
{
    PortsReply reply;
    PlistPtr root = fromBinary(body);
    plist_t dict = static_cast<plist_t>(root.get());
    if (dict == nullptr || plist_get_node_type(dict) != PLIST_DICT) {
        return reply;
    }
    plist_t streams = plist_dict_get_item(dict, "streams");
    if (streams == nullptr || plist_get_node_type(streams) != PLIST_ARRAY ||
        plist_array_get_size(streams) < 1) {
        return reply;
    }
    plist_t first = plist_array_get_item(streams, 0);
    if (first == nullptr || plist_get_node_type(first) != PLIST_DICT) {
        return reply;
    }
    // Filled but not used for the first two ports, for which 0 already says absent. The mouse port
    // reports its presence in the reply.
    bool present = false;
    reply.dataPort = readPort(plist_dict_get_item(first, "dataPort"), &present);
    reply.controlPort = readPort(plist_dict_get_item(first, "controlPort"), &present);
    reply.mousePort = readPort(plist_dict_get_item(first, "mousePort"), &reply.hasMousePort);
    return reply;
}

OptionsReply parseOptionsReply(const QByteArray &reply)
{
    OptionsReply out;
    const int blank = reply.indexOf("\r\n\r\n");
    if (blank < 0) {
        return out;
    }
    const QByteArray head = reply.left(blank);
    // Looked up in exactly this spelling with one space; the 16 below is the length of this text.
    // If it starts at 20, the digits start at 36.
    const int lengthAt = head.indexOf("Content-Length: ");
    if (lengthAt < 0) {
        return out;
    }
    int digitsEnd = lengthAt + 16;
    while (digitsEnd < head.size() && head.at(digitsEnd) >= '0' && head.at(digitsEnd) <= '9') {
        ++digitsEnd;
    }
    const QByteArray digits = head.mid(lengthAt + 16, digitsEnd - lengthAt - 16);
    bool ok = false;
    // Fails when there are no digits, as with "-5", and when the number exceeds an int.
    const int declared = digits.toInt(&ok);
    if (!ok || declared == 0) {
        return out;
    }
    QJsonParseError error;
    // The declared length only tells whether there is a body; the JSON text runs to the end of the
    // reply.
    const QJsonDocument document = parseJsonDocument(reply.mid(blank + 4), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return out;
    }
    const QJsonObject object = document.object();
    if (!object.contains("casting_win_width") || !object.contains("casting_win_height") ||
        !object.contains("Framerate") || !object.contains("feature")) {
        return out;
    }
    out.hasParams = true;
    out.width = boundedSide(jsonInt(object.value("casting_win_width")));
    out.height = boundedSide(jsonInt(object.value("casting_win_height")));
    out.feature = jsonInt(object.value("feature"));
    const int frameRate = jsonInt(object.value("Framerate"));
    // A frame rate below 1 becomes 20 here, whereas parseSetupReply passes it on. A rate of 500 is
    // cut to 240.
    out.frameRate = frameRate < 1 ? 20 : boundedFrameRate(frameRate);
    out.bitrate = object.contains("bitrate") ? boundedBitrate(jsonInt(object.value("bitrate"))) : 0;
    // The flags tell a key that is absent from one sent with the value 0.
    if (object.contains("i-interval")) {
        out.hasIInterval = true;
        out.iInterval = jsonInt(object.value("i-interval"));
    }
    if (object.contains("idr_req")) {
        out.hasIdrRequest = true;
        out.idrRequest = jsonInt(object.value("idr_req"));
    }
    return out;
}

int boundedSide(int value)
{
    return qMin(value, kMaxCastSide);
}

int boundedFrameRate(int value)
{
    return qMin(value, kMaxFrameRate);
}

int boundedBitrate(int value)
{
    return qMin(value, kMaxBitrate);
}

} // namespace SessionControlRequest

// ---------------------------------------------------------------------------

namespace
{

// Also the length of one wait while bytes without a complete head are buffered, so a stop is heard
// within 100 ms then and within 50 ms otherwise.
constexpr int kIdleCompleteMs = 100;
constexpr int kStopSliceMs = 50;

// The value of a header in a reply head; empty when absent.
QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    // Splitting at LF leaves the CR on each line, and trimmed() removes it. Names compare without
    // regard to case, the first match wins, and a value may itself contain colons.
    const QList<QByteArray> lines = head.split('\n');
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return QByteArray();
}

// A Content-Length value: 0 when absent or not a number (as the reply
// parser reads it), and more than any cap when its digits overflow.
qint64 declaredLength(const QByteArray &value)
{
    bool ok = false;
    // A negative number comes back as it is; take() treats it as no body.
    const qint64 length = value.toLongLong(&ok);
    if (ok) {
        return length;
    }
    const QByteArray digits = value.startsWith('+') ? value.mid(1) : value;
    const bool allDigits =
        !digits.isEmpty() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The conversion fails for junk and for overflow alike, so the digits decide: "12abc" gives 0,
    // twenty nines give the huge value. Half the maximum leaves room for the caller to add the
    // head's size without overflow.
    return allDigits ? std::numeric_limits<qint64>::max() / 2 : 0;
}

} // namespace

// Takes the reader's own leftovers first, then what the socket has received, so the log shows them
// in order of arrival. Run it before sending: afterwards it could swallow the awaited reply. A
// null socket drops the leftovers only.
int SessionReplyReader::drainStale(QTcpSocket *socket)
{
    QByteArray dropped;
    dropped.swap(m_buffer);
    if (socket != nullptr) {
        dropped += socket->readAll();
    }
    m_dropped.note(dropped);
    return dropped.size();
}

void SessionReplyReader::append(const QByteArray &bytes)
{
    m_buffer += bytes;
}

// The log line comes before the clear because it quotes the buffer's first bytes. Only this buffer
// is emptied here; read() discards what the socket still holds.
SessionReplyReader::Step SessionReplyReader::refuse(qint64 length, Reply *reply)
{
    LOG_WARN() << "Session control: reply refused, over" << kMaxMessageBytes
               << "bytes or a body over" << SessionControlRequest::kReplyBodyLimit
               << "bytes; length" << length << "starting:" << m_buffer.left(256);
    m_buffer.clear();
    *reply = Reply();
    reply->received = true;
    reply->refused = true;
    return Step::Refused;
}

// Each turn cuts one message off the front of the buffer. Stale ones are dropped and the loop
// tries the next, so one call can pass several old replies before it returns the right one or asks
// for more.
SessionReplyReader::Step SessionReplyReader::take(int expectedCseq, bool peerClosed, Reply *reply)
{
    for (;;) {
        const int blank = m_buffer.indexOf("\r\n\r\n");
        if (blank < 0) {
            // Without a blank line no length is known, so the size of the buffer itself is held to
            // the cap.
            if (m_buffer.size() > kMaxMessageBytes) {
                return refuse(m_buffer.size(), reply);
            }
            return Step::NeedMore;
        }
        const QByteArray head = m_buffer.left(blank);
        const int bodyStart = blank + 4;
        const qint64 declared = declaredLength(headerValue(head, "Content-Length"));
        // Decided from the head alone, before waiting for the body: a declared 5000 is refused at
        // once. A body within its own limit can still fail the second test, as 13000 bytes of head
        // and 4000 of body exceed 16000.
        if (declared > SessionControlRequest::kReplyBodyLimit ||
            bodyStart + qMax<qint64>(declared, 0) > kMaxMessageBytes) {
            return refuse(bodyStart + declared, reply);
        }
        const int available = m_buffer.size() - bodyStart;
        if (declared > 0 && available < declared && !peerClosed) {
            return Step::NeedMore;
        }
        // With 200 bytes declared and the peer gone after 150, the body is those 150 and complete
        // stays false. Bytes beyond the declared length stay in the buffer as the start of the
        // next message.
        const int bodyLength = int(qMax<qint64>(0, qMin<qint64>(declared, available)));
        const QByteArray cseq = headerValue(head, "CSeq");
        Reply taken;
        taken.received = true;
        taken.complete = declared <= 0 || available >= declared;
        taken.head = head;
        taken.body = m_buffer.mid(bodyStart, bodyLength);
        taken.raw = m_buffer.left(bodyStart + bodyLength);
        // Removed before the CSeq test, so a skipped reply is gone and the loop moves forward.
        m_buffer.remove(0, bodyStart + bodyLength);
        // A reply without a CSeq is accepted for any request, and a negative expectedCseq accepts
        // every reply.
        if (expectedCseq >= 0 && !cseq.isEmpty() && cseq.toInt() != expectedCseq) {
            // A late reply to an earlier request: skip it.
            m_stale.note(taken.raw);
            continue;
        }
        *reply = taken;
        return Step::Reply;
    }
}

// Repeats three steps until one ends it: fetch what has arrived, let take() look for a whole
// reply, wait for more. The first two come before the deadline test, so a reply that is already
// there is returned even with no time left.
SessionReplyReader::Reply SessionReplyReader::read(QTcpSocket *socket, int deadlineMs,
                                                   int expectedCseq)
{
    Reply reply;
    if (socket == nullptr) {
        return reply;
    }
    // The socket buffers no more than a message may hold, so a flood stays in
    // the kernel while we wait.
    const qint64 previousBufferSize = socket->readBufferSize();
    // One byte above the cap, so that an oversized message can be seen to pass it. The former size
    // is put back on both ways out below.
    socket->setReadBufferSize(kMaxMessageBytes + 1);
    QElapsedTimer clock;
    clock.start();
    bool peerClosed = false;
    for (;;) {
        append(socket->readAll());
        if (!m_buffer.isEmpty()) {
            reply.received = true;
        }
        const Step step = take(expectedCseq, peerClosed, &reply);
        if (step == Step::Refused) {
            socket->readAll(); // the rest of the refused reply, as far as it came
        }
        if (step != Step::NeedMore) {
            socket->setReadBufferSize(previousBufferSize);
            return reply;
        }
        // Reached with the peer gone only when no complete head has come, since take() would
        // otherwise have returned a reply. The bytes are then taken as they are after the loop.
        if (peerClosed) {
            break;
        }
        const int remaining = deadlineMs - int(clock.elapsed());
        if (remaining <= 0) {
            break;
        }
        // A head that declares a body is framed: its rest is waited for until
        // the deadline, however long the peer pauses in between. Only bytes
        // without a complete head are taken as whole after a quiet spell.
        const bool framed = m_buffer.contains("\r\n\r\n");
        // Needs at least one byte: silence before the reply starts is no end of it and lasts until
        // the deadline.
        const bool quietTest = !m_buffer.isEmpty() && !framed;
        // A long wait goes in slices, so that a stop is heard within one.
        const int wait =
            quietTest ? qMin(remaining, kIdleCompleteMs) : qMin(remaining, kStopSliceMs);
        if (!socket->waitForReadyRead(wait)) {
            // A failed wait is either a timeout or a lost connection. In the second case the loop
            // runs once more to fetch the last bytes and to let take() accept a short body.
            if (socket->state() != QAbstractSocket::ConnectedState) {
                peerClosed = true;
                continue;
            }
            // A wait cut short by the deadline proves no quiet spell: with 60 ms left it lasts 60,
            // and the deadline test ends the loop instead.
            if (quietTest && wait == kIdleCompleteMs) {
                // A reply without framing: quiet for 100 ms means it is whole.
                break;
            }
        }
        // Tested after the wait, so bytes already received are still examined before a stop takes
        // effect. A null m_stop means that no stop was set.
        if (m_stop != nullptr && m_stop->load() != 0) {
            break;
        }
    }
    socket->setReadBufferSize(previousBufferSize);
    // Whatever arrived without a complete reply (within the caps, which
    // take() has checked): take it as the reply.
    if (!m_buffer.isEmpty()) {
        reply.received = true;
        reply.raw = m_buffer;
        // A framed reply that the deadline or a stop cut off lands here too: its head and the part
        // of its body that came are returned, with complete still false.
        const int blank = m_buffer.indexOf("\r\n\r\n");
        reply.head = blank >= 0 ? m_buffer.left(blank) : m_buffer;
        if (blank >= 0) {
            reply.body = m_buffer.mid(blank + 4);
        }
        // Emptied so that the next read() does not take these bytes for the start of its own
        // reply.
        m_buffer.clear();
    }
    return reply;
}
