/*
 * Plays the receiving end of a casting session: it answers control requests, takes in the mirror
 * stream and can decode it to pictures, and holds state connections to write to. The work happens
 * in a core object on a thread of its own, where readControl() and readVideo() cut the incoming
 * bytes into requests and packets and record them. The public methods run on the caller's thread
 * and either copy those records under the core's mutex or run a step on the core's thread and wait
 * for it. They need a core, so apart from start(), stop() and waitFor() they may be called only
 * between start() and stop().
 */
#include "tests/support/fakesessionreceiver.h"

#include "tests/support/socketflood.h"

#include "core/framesteps.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>

namespace
{

// Looks for the start code 00 00 01 and reads the unit type from the byte after it. H.264 keeps
// the type in the low five bits (0x65 gives 5, a key picture); HEVC keeps it in six bits above the
// lowest (0x26 gives 19, within the key range 16 to 21). A four-byte start code is found from its
// second zero.
bool hasKeyNal(const QByteArray &payload, bool hevc)
{
    const auto *d = reinterpret_cast<const uint8_t *>(payload.constData());
    const int n = payload.size();
    for (int i = 0; i + 3 < n; ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            const uint8_t nal = d[i + 3];
            if (!hevc && (nal & 0x1f) == 5) {
                return true;
            }
            const int hevcType = (nal >> 1) & 0x3f;
            if (hevc && hevcType >= 16 && hevcType <= 21) {
                return true;
            }
            // With the loop's own step this lands on the unit's header byte, just past the start
            // code.
            i += 2;
        }
    }
    return false;
}

// Converts a node and everything below it by recursion. The node is only borrowed and stays the
// caller's to free. A null node or a type without a case becomes an invalid QVariant.
QVariant plistToVariant(plist_t node)
{
    if (node == nullptr) {
        return QVariant();
    }
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        QStringList order;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            // The iterator has no other end signal: a null key means that all items have been
            // read. Each key is a copy to be freed here, while the value still belongs to the
            // dictionary.
            if (key == nullptr) {
                break;
            }
            order << QString::fromUtf8(key);
            map.insert(QString::fromUtf8(key), plistToVariant(value));
            std::free(key);
        }
        std::free(iter);
        // QVariantMap sorts its keys, so the order in which they were sent is kept beside them for
        // tests that check it.
        map.insert(QStringLiteral("__order"), order);
        return map;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
            list << plistToVariant(plist_array_get_item(node, i));
        }
        return list;
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return QVariant::fromValue<qulonglong>(v);
    }
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return QVariant(v != 0);
    }
    case PLIST_STRING: {
        char *v = nullptr;
        plist_get_string_val(node, &v);
        const QString s = QString::fromUtf8(v);
        std::free(v);
        return s;
    }
    case PLIST_DATA: {
        char *v = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &v, &len);
        const QByteArray b(v, int(len));
        std::free(v);
        return b;
    }
    default:
        return QVariant();
    }
}

// Takes ownership of root and frees it, children included, so the caller must not use it
// afterwards.
QByteArray plistToBinary(plist_t root)
{
    char *bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(root, &bin, &len);
    QByteArray out(bin, int(len));
    plist_to_bin_free(bin);
    plist_free(root);
    return out;
}

// One decoder for the mirror stream: parameter sets are kept and put in
// front of the next frame, as the receiver does.
class StreamDecoder
{
public:
    ~StreamDecoder() { reset(); }

    // The two FFmpeg free calls set their pointers to null themselves; sws_freeContext() does not,
    // so that one is cleared by hand. Without it the next sws_getCachedContext() would be given a
    // freed context.
    void reset()
    {
        if (m_context != nullptr) {
            avcodec_free_context(&m_context);
        }
        if (m_frame != nullptr) {
            av_frame_free(&m_frame);
        }
        if (m_sws != nullptr) {
            sws_freeContext(m_sws);
            m_sws = nullptr;
        }
    }

    // Chooses the codec from the first unit's header, which follows a four-byte start code at
    // offset 4. An HEVC stream begins with a video parameter set: 0x40 shifted right by one is 32.
    // An H.264 sequence parameter set, 0x67, gives 51 and so selects H.264. The decoder is rebuilt
    // only when the codec changes, so new parameter sets for the same codec keep its reference
    // pictures.
    void config(const QByteArray &parameterSets)
    {
        const bool hevc =
            parameterSets.size() > 4 && ((uint8_t(parameterSets.at(4)) >> 1) & 0x3f) == 32;
        if (m_context == nullptr || hevc != m_hevc) {
            reset();
            m_hevc = hevc;
            const AVCodec *codec = avcodec_find_decoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
            m_context = avcodec_alloc_context3(codec);
            if (avcodec_open2(m_context, codec, nullptr) < 0) {
                // This leaves m_context null, which frame() counts as an error for each packet,
                // and the next config() tries again.
                avcodec_free_context(&m_context);
            }
            m_frame = av_frame_alloc();
        }
        // Replaces sets that no frame has used yet; they are not added up.
        m_pending = parameterSets;
    }

    bool isHevc() const { return m_hevc; }

    // Returns decoded frames (0 or more); errors counted.
    int frame(const QByteArray &payload, QImage *last, int *errors)
    {
        if (m_context == nullptr) {
            ++*errors;
            return 0;
        }
        // The parameter sets go in once, ahead of the first frame after config(); later frames are
        // sent alone.
        QByteArray data = m_pending + payload;
        m_pending.clear();
        AVPacket *packet = av_packet_alloc();
        // av_new_packet() adds the zeroed padding that the decoder may read past the data, which
        // the QByteArray does not promise. Hence the copy.
        av_new_packet(packet, data.size());
        std::memcpy(packet->data, data.constData(), size_t(data.size()));
        int decoded = 0;
        if (avcodec_send_packet(m_context, packet) < 0) {
            ++*errors;
        }
        av_packet_free(&packet);
        // One packet may give no picture or several, so the decoder is emptied each time. That
        // also leaves it ready to accept the next packet. Only the last picture is kept in *last.
        while (avcodec_receive_frame(m_context, m_frame) == 0) {
            ++decoded;
            // swscale writes whole vector lanes past the end of a narrow row:
            // it gets room to spare, and the picture is cut out afterwards.
            QImage padded(m_frame->width + 64, m_frame->height + 2, QImage::Format_RGB32);
            // The context is reused while size and pixel format stay the same. Source and target
            // have equal sizes, so this only converts colours; BGRA in memory is what Format_RGB32
            // holds on a little-endian machine.
            m_sws = sws_getCachedContext(m_sws, m_frame->width, m_frame->height,
                                         AVPixelFormat(m_frame->format), m_frame->width,
                                         m_frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                         nullptr, nullptr);
            uint8_t *dst[4] = {padded.bits(), nullptr, nullptr, nullptr};
            int dstStride[4] = {int(padded.bytesPerLine()), 0, 0, 0};
            sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, dst, dstStride);
            *last = padded.copy(0, 0, m_frame->width, m_frame->height);
        }
        return decoded;
    }

private:
    AVCodecContext *m_context = nullptr;
    AVFrame *m_frame = nullptr;
    SwsContext *m_sws = nullptr;
    // Parameter sets waiting for the next frame.
    QByteArray m_pending;
    bool m_hevc = false;
};

} // namespace

// The half that lives on the receiver's thread. Sockets, servers, byte buffers and the decoder are
// touched only there, without a lock; what the public getters read is shared and goes through the
// mutex.
class FakeSessionReceiverCore : public QObject
{
public:
    FakeSessionReceiver::Options options;
    QHostAddress address;
    // Guards the records, counters, last picture and connection flags below, and
    // options.optionsReplyJson, which can change while running. It is not recursive, so it must
    // not be held over an abort() whose disconnected handler locks it too.
    mutable QMutex mutex;
    std::vector<FakeSessionReceiver::Request> requests;
    std::vector<FakeSessionReceiver::Packet> packets;
    int decodedFrames = 0;
    int decodeErrors = 0;
    QImage lastFrame;
    qint64 videoBytes = 0;
    bool controlUp = false;
    bool videoUp = false;
    QElapsedTimer clock;

    std::unique_ptr<QTcpServer> controlServer;
    std::unique_ptr<QTcpServer> videoServer;
    std::unique_ptr<QTcpServer> stateServer;
    QTcpSocket *control = nullptr;
    QTcpSocket *video = nullptr;
    QList<QTcpSocket *> stateClients;
    QByteArray controlBuffer;
    QByteArray videoBuffer;
    SocketFlood controlFlood{this};
    // When the first bytes of the packet now at the front of videoBuffer were read.
    int64_t packetStartNs = 0;
    StreamDecoder decoder;

    // Must run on the core's thread so that the servers, and the sockets they accept, belong to
    // it. A port switched off counts as success and gets no server, so connecting to it is
    // refused. The first port that cannot be bound ends the attempt.
    bool listen()
    {
        clock.start();
        auto make = [this](bool on, int port, std::unique_ptr<QTcpServer> &server,
                           void (FakeSessionReceiverCore::*slot)()) {
            if (!on) {
                return true;
            }
            server = std::make_unique<QTcpServer>();
            if (!server->listen(address, quint16(port))) {
                return false;
            }
            connect(server.get(), &QTcpServer::newConnection, this, slot);
            return true;
        };
        return make(options.listenControl, options.controlPort, controlServer,
                    &FakeSessionReceiverCore::onControl) &&
               make(options.listenVideo, options.videoPort, videoServer,
                    &FakeSessionReceiverCore::onVideo) &&
               make(options.listenState, options.statePort, stateServer,
                    &FakeSessionReceiverCore::onState);
    }

    // Accepted sockets have no parent, so they are deleted here by hand; connections not yet
    // accepted go with their server. It must run on the core's thread, like listen().
    void shutdown()
    {
        for (QTcpSocket *s : stateClients) {
            s->abort();
            delete s;
        }
        stateClients.clear();
        if (control != nullptr) {
            control->abort();
            delete control;
            control = nullptr;
        }
        if (video != nullptr) {
            video->abort();
            delete video;
            video = nullptr;
        }
        controlServer.reset();
        videoServer.reset();
        stateServer.reset();
        decoder.reset();
    }

    // One control connection counts at a time: a newer one closes the older.
    void onControl()
    {
        while (QTcpSocket *s = controlServer->nextPendingConnection()) {
            if (control != nullptr) {
                // The old socket is still the current one here, so its disconnected handler sets
                // controlUp to false. The flag is set to true further down, after this, and so
                // ends up right.
                control->abort();
                control->deleteLater();
            }
            s->setParent(nullptr); // outlives a closed server
            control = s;
            // Half a request from the old connection must not become the start of the new one's
            // first.
            controlBuffer.clear();
            {
                QMutexLocker lock(&mutex);
                controlUp = true;
            }
            connect(s, &QTcpSocket::readyRead, this, [this, s]() { readControl(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s]() {
                if (s == control) {
                    QMutexLocker lock(&mutex);
                    controlUp = false;
                }
            });
        }
    }

    // Sends a 200 reply with the request's own CSeq. With a delay set, the first half is flushed
    // out and the rest follows later, so the client has to put a reply together from two reads.
    void reply(QTcpSocket *s, int cseq, const QByteArray &body)
    {
        QByteArray text =
            "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cseq) +
            "\r\nServer: FakeReceiver\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n\r\n" + body;
        if (options.splitReplyDelayMs <= 0) {
            s->write(text);
            return;
        }
        const int half = text.size() / 2;
        s->write(text.left(half));
        s->flush();
        // The connection may be replaced or deleted before the timer fires; the guard is then null
        // and the second half is dropped.
        QPointer<QTcpSocket> guard(s);
        QTimer::singleShot(options.splitReplyDelayMs, this, [guard, rest = text.mid(half)]() {
            if (guard) {
                guard->write(rest);
            }
        });
    }

    // Takes as many whole requests as the buffer holds, so several in one read are answered in
    // order. An unfinished one stays in the buffer and is parsed again from its start when more
    // arrives.
    void readControl(QTcpSocket *s)
    {
        controlBuffer += s->readAll();
        for (;;) {
            const int blank = controlBuffer.indexOf("\r\n\r\n");
            if (blank < 0) {
                return;
            }
            FakeSessionReceiver::Request request;
            const QList<QByteArray> lines = controlBuffer.left(blank).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = QString::fromLatin1(first.value(0));
            request.uri = QString::fromLatin1(first.value(1));
            int length = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const int colon = line.indexOf(':');
                if (colon <= 0) {
                    continue;
                }
                const QString name = QString::fromLatin1(line.left(colon));
                const QString value = QString::fromLatin1(line.mid(colon + 1).trimmed());
                request.headers.insert(name, value);
                request.headerOrder << name;
                // Header names are compared exactly as spelled. Without this header the length
                // stays 0 and the request ends at the blank line.
                if (name == "Content-Length") {
                    length = value.toInt();
                }
                if (name == "CSeq") {
                    request.cseq = value.toInt();
                }
            }
            // The 4 is the blank line's own bytes: with the headers ending at 60 and a body of 20,
            // the request is complete at 84 bytes.
            if (controlBuffer.size() < blank + 4 + length) {
                return;
            }
            request.body = controlBuffer.mid(blank + 4, length);
            controlBuffer.remove(0, blank + 4 + length);
            request.receivedMs = clock.elapsed();
            {
                // Recorded before it is answered, so a test that has seen the reply also finds the
                // request.
                QMutexLocker lock(&mutex);
                requests.push_back(request);
            }
            answer(s, request);
        }
    }

    // A request that gets no answer, because its option is off or its method is not listed here,
    // has still been recorded. The connection stays open, so the client sees silence and not an
    // error.
    void answer(QTcpSocket *s, const FakeSessionReceiver::Request &request)
    {
        if (request.method == "SETUP") {
            if (!options.answerSetup) {
                return;
            }
            const QVariantMap body = FakePlist::decode(request.body).toMap();
            const QVariantMap stream = body.value("streams").toList().value(0).toMap();
            // A session sends SETUP twice, and the stream type tells them apart: type 96 asks for
            // the ports, anything else gets the first reply.
            const bool ports = stream.value("type").toULongLong() == 96;
            reply(s, request.cseq, ports ? options.portsReplyBody : options.setupReplyBody);
        } else if (request.method == "OPTIONS") {
            if (!options.answerOptions) {
                return;
            }
            QByteArray json;
            {
                // Copied under the lock because setOptionsReplyJson() may replace it from another
                // thread.
                QMutexLocker lock(&mutex);
                json = options.optionsReplyJson;
            }
            reply(s, request.cseq, json);
        } else if (request.method == "SET_PARAMETER" || request.method == "TEARDOWN") {
            reply(s, request.cseq, QByteArray());
        }
    }

    // Follows the same rule as onControl(): the newest connection wins, and the old one is closed
    // before videoUp becomes true.
    void onVideo()
    {
        while (QTcpSocket *s = videoServer->nextPendingConnection()) {
            if (video != nullptr) {
                video->abort();
                video->deleteLater();
            }
            s->setParent(nullptr);
            video = s;
            videoBuffer.clear();
            {
                QMutexLocker lock(&mutex);
                videoUp = true;
            }
            connect(s, &QTcpSocket::readyRead, this, [this, s]() { readVideo(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s]() {
                if (s == video) {
                    QMutexLocker lock(&mutex);
                    videoUp = false;
                }
            });
        }
    }

    // Cuts the stream into packets of a 128-byte header and a payload, whose length is in the
    // header's first four bytes, lowest byte first. The bytes 00 01 00 00 mean 256, so that packet
    // is complete at 384 bytes. A packet may span many reads, and one read may end several
    // packets.
    void readVideo(QTcpSocket *s)
    {
        const QByteArray data = s->readAll();
        const int64_t readNs = FrameSteps::nowNs();
        // With bytes left over, the packet began in an earlier read and keeps that time.
        if (videoBuffer.isEmpty()) {
            packetStartNs = readNs;
        }
        {
            // Counts everything received, headers and unfinished packets included.
            QMutexLocker lock(&mutex);
            videoBytes += data.size();
        }
        videoBuffer += data;
        while (videoBuffer.size() >= 128) {
            const auto *h = reinterpret_cast<const uint8_t *>(videoBuffer.constData());
            const uint32_t length =
                uint32_t(h[0]) | uint32_t(h[1]) << 8 | uint32_t(h[2]) << 16 | uint32_t(h[3]) << 24;
            // Checked before waiting for the payload, since a wrong length would otherwise make
            // the buffer grow without a packet ever coming out. The bound also keeps the sums and
            // int conversions below in range.
            if (length > 16u * 1024 * 1024) {
                // Not a packet stream any more: drop the connection.
                s->abort();
                return;
            }
            if (uint32_t(videoBuffer.size()) < 128 + length) {
                return;
            }
            FakeSessionReceiver::Packet packet;
            packet.length = length;
            packet.type = uint16_t(h[4] | h[5] << 8);
            packet.header = videoBuffer.left(128);
            packet.payload = videoBuffer.mid(128, int(length));
            packet.firstByteNs = packetStartNs;
            packet.completeNs = readNs;
            // Before this read the buffer held less than one packet, so whatever follows this
            // packet arrived with this read.
            packetStartNs = readNs;
            videoBuffer.remove(0, int(128 + length));
            handlePacket(packet);
        }
    }

    // Type 256 carries parameter sets and 257 a frame to decode. Type 261 is also checked for a
    // key picture but is not given to the decoder. Every packet is recorded, whatever its type.
    void handlePacket(FakeSessionReceiver::Packet &packet)
    {
        const bool frame = packet.type == 257 || packet.type == 261;
        if (packet.type == 256 && options.decode) {
            decoder.config(packet.payload);
        }
        if (frame) {
            // Has to come before the payload may be cleared below.
            packet.keyFrame = hasKeyNal(packet.payload, decoder.isHevc());
        }
        int decoded = 0;
        int errors = 0;
        QImage image;
        if (packet.type == 257 && options.decode) {
            decoded = decoder.frame(packet.payload, &image, &errors);
        }
        if (!options.decode && !options.keepPayloads) {
            packet.payload.clear(); // discard: keep memory flat in benchmarks
        }
        // Taken only after decoding, so that a getter on the test's thread does not wait for the
        // decoder.
        QMutexLocker lock(&mutex);
        decodedFrames += decoded;
        decodeErrors += errors;
        // A packet that gave no picture leaves the previous one in place.
        if (!image.isNull()) {
            lastFrame = image;
        }
        packets.push_back(packet);
    }

    // State connections are all kept, not replaced, because sendStateText() writes to each of
    // them.
    void onState()
    {
        while (QTcpSocket *s = stateServer->nextPendingConnection()) {
            s->setParent(nullptr);
            stateClients << s;
        }
    }
};

FakeSessionReceiver::FakeSessionReceiver() = default;

FakeSessionReceiver::~FakeSessionReceiver()
{
    stop();
}

// Returns once the ports are bound or one has failed, so a client may connect right after true.
// After false the core and its thread remain until stop(). Call it from another thread than the
// receiver's own, where a blocking call would wait for itself.
bool FakeSessionReceiver::start(const QHostAddress &address, const Options &options)
{
    stop();
    m_address = address;
    m_core = new FakeSessionReceiverCore();
    m_core->options = options;
    m_core->address = address;
    m_thread.start();
    m_core->moveToThread(&m_thread);
    bool ok = false;
    // The result can be captured by reference because this call does not return before the lambda
    // has run.
    QMetaObject::invokeMethod(
        m_core, [this, &ok]() { ok = m_core->listen(); }, Qt::BlockingQueuedConnection);
    return ok;
}

// Does nothing without a core, so it may be called twice. Sockets and servers must be destroyed on
// the thread they live on, so the core is deleted there, and only then is the thread ended.
void FakeSessionReceiver::stop()
{
    if (m_core == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        m_core,
        [this]() {
            m_core->shutdown();
            delete m_core;
        },
        Qt::BlockingQueuedConnection);
    m_core = nullptr;
    m_thread.quit();
    m_thread.wait();
}

// Returns a copy made under the lock, as the other getters do, so the caller can go through it
// while more requests arrive.
std::vector<FakeSessionReceiver::Request> FakeSessionReceiver::requests() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->requests;
}

std::vector<FakeSessionReceiver::Packet> FakeSessionReceiver::packets() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->packets;
}

int FakeSessionReceiver::decodedFrames() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->decodedFrames;
}

int FakeSessionReceiver::decodeErrors() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->decodeErrors;
}

// A null image until the first picture has been decoded.
QImage FakeSessionReceiver::lastDecodedFrame() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->lastFrame;
}

qint64 FakeSessionReceiver::videoBytes() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->videoBytes;
}

bool FakeSessionReceiver::controlConnected() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->controlUp;
}

bool FakeSessionReceiver::videoConnected() const
{
    QMutexLocker lock(&m_core->mutex);
    return m_core->videoUp;
}

// Reaches the state connections accepted so far; one that comes later does not get the text. With
// none it does nothing.
void FakeSessionReceiver::sendStateText(const QByteArray &text)
{
    QMetaObject::invokeMethod(
        m_core,
        [this, text]() {
            for (QTcpSocket *s : m_core->stateClients) {
                s->write(text);
                s->flush();
            }
        },
        Qt::BlockingQueuedConnection);
}

// When this returns, controlConnected() is already false, as abort() runs the disconnected handler
// at once. The socket object itself stays until shutdown().
void FakeSessionReceiver::closeControl()
{
    QMetaObject::invokeMethod(
        m_core,
        [this]() {
            if (m_core->control != nullptr) {
                // What it answered goes out first: the close comes after it.
                m_core->control->flush();
                m_core->control->abort();
            }
            m_core->controlServer.reset(); // and accept no new one
        },
        Qt::BlockingQueuedConnection);
}

void FakeSessionReceiver::closeVideo()
{
    QMetaObject::invokeMethod(
        m_core,
        [this]() {
            if (m_core->video != nullptr) {
                m_core->video->abort();
            }
            // The accepted socket is not the server's child, so this ends only the listening;
            // later connections are refused.
            m_core->videoServer.reset();
        },
        Qt::BlockingQueuedConnection);
}

// Started on the core's thread because it works on the control socket, which may be used only
// there.
void FakeSessionReceiver::floodControl(const QByteArray &pattern, qint64 limitBytes)
{
    QMetaObject::invokeMethod(
        m_core,
        [this, pattern, limitBytes]() {
            m_core->controlFlood.start(m_core->control, pattern, limitBytes);
        },
        Qt::BlockingQueuedConnection);
}

void FakeSessionReceiver::stopControlFlood()
{
    QMetaObject::invokeMethod(
        m_core, [this]() { m_core->controlFlood.stop(); }, Qt::BlockingQueuedConnection);
}

qint64 FakeSessionReceiver::controlFloodedBytes() const
{
    return m_core->controlFlood.floodedBytes();
}

// Takes effect with the next OPTIONS request; replies already sent or waiting for their second
// half keep the old text.
void FakeSessionReceiver::setOptionsReplyJson(const QByteArray &json)
{
    QMutexLocker lock(&m_core->mutex);
    m_core->options.optionsReplyJson = json;
}

// Asks at once and then about every 10 ms, so a condition that already holds succeeds even with a
// timeout of 0. It sleeps without running an event loop, so the condition must not depend on
// events of the calling thread.
bool FakeSessionReceiver::waitFor(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

namespace FakePlist
{

// Empty input gives an invalid QVariant. So does input that cannot be parsed, as root then stays
// null.
QVariant decode(const QByteArray &binary)
{
    if (binary.isEmpty()) {
        return QVariant();
    }
    plist_t root = nullptr;
    plist_from_bin(binary.constData(), uint32_t(binary.size()), &root);
    const QVariant value = plistToVariant(root);
    if (root != nullptr) {
        plist_free(root);
    }
    return value;
}

// Each value is written as a plist string, numbers too, in the map's key order.
QByteArray setupReply(const QMap<QString, QString> &stringValues)
{
    plist_t root = plist_new_dict();
    for (auto it = stringValues.begin(); it != stringValues.end(); ++it) {
        // The dictionary takes over the new node, so freeing the root frees it as well.
        plist_dict_set_item(root, it.key().toUtf8().constData(),
                            plist_new_string(it.value().toUtf8().constData()));
    }
    return plistToBinary(root);
}

// A negative port leaves its entry out, while 0 is written as a real value: portsReply(7000, -1,
// 0) holds type, dataPort and mousePort but no controlPort.
QByteArray portsReply(int dataPort, int controlPort, int mousePort)
{
    plist_t stream = plist_new_dict();
    plist_dict_set_item(stream, "type", plist_new_uint(96));
    if (dataPort >= 0) {
        plist_dict_set_item(stream, "dataPort", plist_new_uint(uint64_t(dataPort)));
    }
    if (controlPort >= 0) {
        plist_dict_set_item(stream, "controlPort", plist_new_uint(uint64_t(controlPort)));
    }
    if (mousePort >= 0) {
        plist_dict_set_item(stream, "mousePort", plist_new_uint(uint64_t(mousePort)));
    }
    plist_t streams = plist_new_array();
    plist_array_append_item(streams, stream);
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "streams", streams);
    return plistToBinary(root);
}

} // namespace FakePlist

// Supplies the two SETUP bodies that answer() chooses between and leaves the other options at
// their defaults. The three ports are present in the reply with the value 0.
FakeSessionReceiver::Options liveSessionOptions()
{
    FakeSessionReceiver::Options o;
    o.setupReplyBody = FakePlist::setupReply({{"casting_win_width", "1280"},
                                              {"casting_win_height", "720"},
                                              {"Framerate", "15"},
                                              {"feature", "1"}});
    o.portsReplyBody = FakePlist::portsReply(0, 0, 0);
    return o;
}
