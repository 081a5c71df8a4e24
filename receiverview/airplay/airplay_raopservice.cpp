/*
 * Answers a receiver's RTSP requests and connects its mirror stream and sound to the hub. A
 * service pairs a session core (HTTP server, RSA key, logger) with a mirror stream server, and
 * either may be missing after creation. The HTTP server calls connInit, connRequest and
 * connDestroy, which forward to the dadozer_connection functions with one RtspConnection per peer.
 * SETUP answers either with the stream server's port or with the ports of an audio receiver that
 * the connection owns. With the table of dadozer_init, data reaches the hub through the file-wide
 * s_hub, so that pointer is set before any server can run.
 */
#include "receiverview/airplay/airplay_raopservice.h"

#include "core/loghub.h"
#include "core/tickclock.h"
#include "receiverview/airplay/digestauth.h"
#include "receiverview/airplay/httpd.h"
#include "receiverview/airplay/md5.h"
#include "receiverview/airplay/refusedpeerlog.h"
#include "receiverview/airplay/rsakey.h"
#include "receiverview/airplay/rtpaudioreceiver.h"
#include "receiverview/airplay/rtsprequest.h"
#include "receiverview/airplay/rtspresponse.h"
#include "receiverview/airplay/servicekeyfile.h"
#include "receiverview/airplay/setupplist.h"
#include "receiverview/airplay/tcpserver.h"
#include "receiverview/videopreviewserver.h"

#include <QDebug>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

namespace
{
constexpr int kSessionSlots = 48;
constexpr int kMaxHardwareAddress = 6;
// In bytes. A longer password keeps dadozer_start from starting the session server.
constexpr int kMaxPassword = 64;
// Used in the 401 challenge and again when the answer is checked. The digest covers the realm, so
// the two must stay identical.
constexpr const char *kRealm = "airplay";
constexpr const char *kPublic =
    "ANNOUNCE, SETUP, RECORD, PAUSE, FLUSH, TEARDOWN, OPTIONS, GET_PARAMETER, SET_PARAMETER";
constexpr const char *kVolumeReply = "Volume 1.000000";
// Compared for equality with the audioFormat of a SETUP stream; a value that is neither this nor
// kAlacFormat is taken as AAC.
constexpr uint64_t kPcmFormat = 0x1000;
constexpr uint64_t kAlacFormat = 0x40000;
// The service's hardware address: a fixed value of ours, locally
// administered (second bit of the first byte set), unicast.
constexpr unsigned char kHardwareAddress[kMaxHardwareAddress] = {0x02, 0x4B, 0x56,
                                                                 0x52, 0x4E, 0x31};

// Atomic because dadozer_init writes it while the callbacks read it on the servers' threads. There
// is one for the whole process: a second dadozer_init redirects the callbacks of the first service
// too. dadozer_create alone leaves it untouched.
std::atomic<VideoPreviewServer *> s_hub{nullptr};

// Sink for the session logger that discards its lines; set once the service is built.
void dropLine(void *, int, const char *) {}

void onVideoSetup(const char *remoteIp)
{
    LOG_DEBUG() << " --video_setup" << remoteIp;
}

void onVideoClose(const char *remoteIp)
{
    LOG_DEBUG() << " --video_close" << remoteIp;
}

void onOptions(const char *) {}

void onVideoData(const char *remoteIp, const char *payload, int length, int16_t type)
{
    // Loaded once, so that the test and the call use the same pointer.
    if (VideoPreviewServer *hub = s_hub.load()) {
        hub->onVideoData(QString::fromLatin1(remoteIp), payload, length, type);
    }
}

// The null session is enough: the other audio callbacks here ignore their session argument, and
// the hub tells streams apart by the remote address.
void *onAudioInit(void *, int bits, int channels, int sampleRate)
{
    LOG_DEBUG() << " --audio_init" << bits << channels << sampleRate;
    return nullptr;
}

// The selector, an AudioCodecSelector value, goes along with each call, because the hub gets no
// other word of the format: onAudioInit only logs it.
void onAudioData(void *, void *, const char *remoteIp, const char *data, int length, int selector)
{
    if (VideoPreviewServer *hub = s_hub.load()) {
        hub->onAudioData(QString::fromLatin1(remoteIp), data, length, selector);
    }
}

void onAudioDestroy(void *, void *)
{
    LOG_DEBUG() << " --audio_destroy";
}

void onAudioFlush(void *, void *)
{
    LOG_DEBUG() << " --audio_flush";
}

// The sender's volume is logged and not passed to the hub, so it does not change what is played.
void onAudioVolume(void *, void *, float volume)
{
    LOG_DEBUG() << " --audio_set_volume" << double(volume);
}

void onAudioMetadata(void *, void *, const void *, int length)
{
    LOG_DEBUG() << " --audio_set_metadata" << length;
}

void onAudioCoverArt(void *, void *, const void *, int length)
{
    LOG_DEBUG() << " --audio_set_coverart" << length;
}

// The session half of a service. Members are destroyed in reverse order, so the server goes before
// the logger it was given. The key would go before the server, though, which is why
// dadozer_destroy resets the server by hand first.
struct RtspCore {
    DadOzerCallbacks callbacks = {};
    SessionLoggerPtr logger;
    HttpdPtr server;
    RsaKeyPtr key;
    unsigned char hardwareAddress[kMaxHardwareAddress] = {};
    int hardwareAddressLength = 0;
    // Empty means that requests need no digest.
    std::string password;
};
} // namespace

// Must keep its heap address: the stream server is given a pointer to the callbacks member, and
// the HTTP server gets the service itself as its opaque pointer.
struct DadOzerService {
    void *hub = nullptr;
    DadOzerPeerCheck peerCheck = nullptr;
    DadOzerEndpoints endpoints;
    DadOzerCallbacks callbacks = {};
    std::unique_ptr<RtspCore> core;
    // Owned, though a plain pointer: dadozer_destroy frees it. Null when the server could not be
    // created.
    tcpserver *stream = nullptr;
    // Held through dadozer_start and dadozer_stop, so that the two cannot interleave.
    std::mutex startLock;
    uint16_t sessionPort = 0;
    RefusedPeerLog refusedSessions{QStringLiteral("DadOzer: session")};
};

// State of one accepted peer, from dadozer_connection_open to dadozer_connection_close. raop_rtp
// stays null until an ANNOUNCE or an audio SETUP, so each use has to allow for that.
struct RtspConnection {
    DadOzerService *service = nullptr;
    std::unique_ptr<RtpAudioReceiver> raop_rtp;
    unsigned char local[4] = {};
    unsigned char remote[4] = {};
    char remoteIp[32] = {};
    // 32 hex digits of an MD5 and the terminator.
    char nonce[33] = {};
};

namespace
{
// The opaque pointer is the service that makeCore put into the HttpdCallbacks.
void *connInit(void *opaque, const unsigned char *local, int localLength,
               const unsigned char *remote, int remoteLength)
{
    return dadozer_connection_open(static_cast<DadOzerService *>(opaque), local, localLength,
                                   remote, remoteLength);
}

RtspResponse *connRequest(void *connection, RtspRequest *request)
{
    return dadozer_connection_request(static_cast<RtspConnection *>(connection), request);
}

void connDestroy(void *connection)
{
    dadozer_connection_close(static_cast<RtspConnection *>(connection));
}

// Builds the session core without starting it. Any failing step returns null, and the smart
// pointers free what was made until then. Reads service->callbacks, so the caller fills that in
// first.
std::unique_ptr<RtspCore> makeCore(DadOzerService *service)
{
    const DadOzerCallbacks &callbacks = service->callbacks;
    // These three are required. The session callbacks (video_setup, video_close, teardown_notify,
    // options_notify) may be null and are tested before each call.
    if (!callbacks.audio_init || !callbacks.audio_data || !callbacks.audio_destroy) {
        return nullptr;
    }
    auto core = std::make_unique<RtspCore>();
    core->logger.reset(session_logger_create());
    if (!core->logger) {
        return nullptr;
    }
    session_logger_set_level(core->logger.get(), SessionLogWarning);
    core->callbacks = callbacks;
    const HttpdCallbacks httpdCallbacks = {service, &connInit, &connRequest, &connDestroy};
    core->server.reset(httpd_create(core->logger.get(), &httpdCallbacks, kSessionSlots));
    if (!core->server) {
        return nullptr;
    }
    // One key per installation, made at first use; the program carries none.
    const QByteArray pem = ServiceKeyFile::loadOrCreate();
    core->key.reset(rsa_key_create_pem(pem.constData(), pem.size()));
    if (!core->key) {
        return nullptr;
    }
    return core;
}

// Reads the sequence number from an RTP-Info header: "seq=1234;rtptime=99" gives 1234, since
// strtoul stops at the semicolon. The value is cut to 16 bits, so 65537 becomes 1, and "seq="
// without digits gives 0. A missing header, or one that starts otherwise, gives no value.
std::optional<uint16_t> flushSequence(const char *rtpInfo)
{
    if (!rtpInfo || std::strncmp(rtpInfo, "seq=", 4) != 0) {
        return std::nullopt;
    }
    return uint16_t(std::strtoul(rtpInfo + 4, nullptr, 10));
}

// Applies a SET_PARAMETER body to the connection's audio receiver. Without a receiver, a type or a
// body it does nothing, and the request is still answered with 200. The type must match exactly:
// one with a charset appended is ignored.
void setParameter(RtspConnection *connection, RtspRequest *request)
{
    const char *type = rtsp_request_get_header(request, "Content-Type");
    int length = 0;
    const char *body = rtsp_request_get_data(request, &length);
    RtpAudioReceiver *audio = connection->raop_rtp.get();
    if (!type || !body || length <= 0 || !audio) {
        return;
    }
    if (std::strcmp(type, "text/parameters") == 0) {
        // Read within the body's length: it is not a C string.
        const std::string text(body, size_t(length));
        float volume = 0;
        unsigned a = 0, b = 0, c = 0;
        // compare() takes no more than the text holds, so a body shorter than the prefix just does
        // not match.
        if (text.compare(0, 8, "volume: ") == 0) {
            // In the C locale whatever the person's: "-20.5" is no "-20" in a
            // locale with a decimal comma.
            const char *first = text.c_str() + 8;
            const char *last = text.c_str() + text.size();
            // from_chars, unlike strtof, does not skip leading blanks.
            while (first < last && (*first == ' ' || *first == '\t')) {
                ++first;
            }
            // Parsing ends at the first character that is no part of the number, so "-20.5\r\n"
            // gives -20.5. from_chars also accepts "nan", which would pass both comparisons of the
            // clamp below and has to be sorted out here.
            if (std::from_chars(first, last, volume).ec == std::errc() && !std::isnan(volume)) {
                // Clamped to -144..0: 3 becomes 0 and -200 becomes -144.
                audio->setVolume(volume > 0 ? 0.0f : volume < -144 ? -144.0f : volume);
            }
        } else if (text.compare(0, 10, "progress: ") == 0) {
            std::sscanf(text.c_str() + 10, "%u/%u/%u", &a, &b, &c);
        }
    } else if (std::strcmp(type, "image/jpeg") == 0 || std::strcmp(type, "image/png") == 0) {
        audio->setCoverArt(body, length);
    } else if (std::strcmp(type, "application/x-dmap-tagged") == 0) {
        audio->setMetadata(body, length);
    }
}

uint32_t addressWord(const unsigned char *bytes)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes, 4);
    return word;
}

// Handles the first stream of a SETUP and returns the reply body. A mirror stream needs nothing
// new here, since its server runs already; audio gets a receiver of its own. Any other type,
// including the teardown one, returns an empty body.
QByteArray setupStream(RtspConnection *connection, const SetupPlist::Stream &stream)
{
    DadOzerService *service = connection->service;
    const DadOzerCallbacks &callbacks = service->core->callbacks;
    if (stream.type == SetupStreamMirror) {
        if (callbacks.video_setup) {
            callbacks.video_setup(connection->remoteIp);
        }
        return SetupPlist::streamsReply(SetupStreamMirror, dadozer_stream_port(service), false, 0);
    }
    if (stream.type != SetupStreamAudio) {
        return QByteArray();
    }
    // The old receiver goes first, its thread joined, so that two never deliver sound for one
    // connection.
    connection->raop_rtp.reset();
    // For example, 0x1000 selects PCM and 0x40000 ALAC.
    const int selector = stream.audioFormat == kPcmFormat    ? AudioCodecPcm
                         : stream.audioFormat == kAlacFormat ? AudioCodecAlac
                                                             : AudioCodecAac;
    uint16_t dataPort = 0;
    uint16_t controlPort = 0;
    try {
        auto audio = std::make_unique<RtpAudioReceiver>(
            callbacks, selector, addressWord(connection->remote), service->endpoints.listenAddress);
        // The ports can be read only after a successful start. If it fails, or memory runs out,
        // both stay 0 and the reply carries those zeros.
        if (audio->start(0, 0)) {
            dataPort = audio->dataPort();
            controlPort = audio->controlPort();
        }
        connection->raop_rtp = std::move(audio);
    } catch (const std::bad_alloc &) {
        LOG_ERROR() << "DadOzer: no memory for an audio receiver";
    }
    return SetupPlist::streamsReply(SetupStreamAudio, dataPort, true, controlPort);
}

// Tells the hub side which stream ended: type 110 calls video_close, type 119 teardown_notify.
// Audio has no branch, because its receiver goes with the connection, which the caller asks to be
// closed after this.
void teardown(RtspConnection *connection, RtspRequest *request)
{
    int length = 0;
    const char *body = rtsp_request_get_data(request, &length);
    if (!body || length <= 0) {
        return;
    }
    const SetupPlist::Stream stream = SetupPlist::readFirstStream(body, length);
    const DadOzerCallbacks &callbacks = connection->service->core->callbacks;
    if (stream.type == SetupStreamMirror && callbacks.video_close) {
        callbacks.video_close(connection->remoteIp);
    } else if (stream.type == SetupStreamTeardownMirror && callbacks.teardown_notify) {
        callbacks.teardown_notify(connection->service->hub, connection->remoteIp);
    }
}
} // namespace

// The order matters: the callbacks are copied in before makeCore reads them and before the stream
// server gets their address. A core or stream server that could not be made stays null, and the
// functions below test for it.
DadOzerService *dadozer_create(void *hub, const DadOzerCallbacks &callbacks,
                               DadOzerPeerCheck peerCheck, const DadOzerEndpoints &endpoints)
{
    auto *service = new DadOzerService;
    service->hub = hub;
    service->peerCheck = peerCheck;
    service->endpoints = endpoints;
    service->callbacks = callbacks;
    service->core = makeCore(service);
    service->stream = tcpserver_create(
        endpoints.streamPort, &service->callbacks,
        endpoints.listenAddress.empty() ? nullptr : endpoints.listenAddress.c_str());
    // Set before dadozer_start can let in a first peer, so that no mirror stream goes unchecked.
    if (service->stream) {
        tcpserver_set_peer_check(service->stream, peerCheck, hub);
    }
    if (service->core) {
        // Done last, so that dropLine swallows nothing logged while the core was being built.
        session_logger_set_level(service->core->logger.get(), 8);
        session_logger_set_sink(service->core->logger.get(), nullptr, &dropLine);
        LOG_DEBUG() << "DadOzer init success.";
    } else {
        LOG_DEBUG() << "DadOzer init faliled.";
    }
    return service;
}

// Takes the hub as void * and casts it straight back, so the caller must pass a pointer converted
// from VideoPreviewServer * itself, not from one of its base classes.
DadOzerService *dadozer_init(void *hub, DadOzerTeardown teardown, DadOzerPeerCheck peerCheck,
                             const DadOzerEndpoints &endpoints)
{
    s_hub = static_cast<VideoPreviewServer *>(hub);
    DadOzerCallbacks callbacks = {};
    // No context is needed: the callbacks find the hub through s_hub.
    callbacks.context = nullptr;
    callbacks.video_setup = &onVideoSetup;
    callbacks.video_close = &onVideoClose;
    callbacks.teardown_notify = teardown;
    callbacks.options_notify = &onOptions;
    callbacks.video_data = &onVideoData;
    callbacks.audio_init = &onAudioInit;
    callbacks.audio_data = &onAudioData;
    callbacks.audio_destroy = &onAudioDestroy;
    callbacks.audio_flush = &onAudioFlush;
    callbacks.audio_set_volume = &onAudioVolume;
    callbacks.audio_set_metadata = &onAudioMetadata;
    callbacks.audio_set_coverart = &onAudioCoverArt;
    return dadozer_create(hub, callbacks, peerCheck, endpoints);
}

// Starts the stream server before the session server, because a mirror SETUP is answered with the
// stream server's port. The two are tried independently: when one fails the other keeps running
// until dadozer_stop.
void dadozer_start(DadOzerService *service)
{
    std::lock_guard<std::mutex> guard(service->startLock);
    const int streamResult = service->stream ? tcpserver_start(service->stream) : -1;
    int sessionResult = -1;
    if (service->core) {
        RtspCore &core = *service->core;
        std::memcpy(core.hardwareAddress, kHardwareAddress, sizeof kHardwareAddress);
        core.hardwareAddressLength = sizeof kHardwareAddress;
        // If this does not hold, sessionResult stays -1 and the start is logged as failed.
        if (core.hardwareAddressLength <= kMaxHardwareAddress &&
            int(core.password.size()) <= kMaxPassword) {
            // Passed by address, so that httpd_start can report the port it bound when 0 was asked
            // for. It is kept only for a positive result; 0 leaves sessionPort alone and is not
            // counted as a failure.
            unsigned short port = service->endpoints.sessionPort;
            const std::string &address = service->endpoints.listenAddress;
            sessionResult =
                httpd_start(core.server.get(), &port, address.empty() ? nullptr : address.c_str());
            if (sessionResult > 0) {
                service->sessionPort = port;
            }
        }
    }
    // A stream server that did not start fails the start as well: without
    // it no mirror can arrive.
    if (sessionResult < 0 || streamResult < 0) {
        LOG_DEBUG() << "DadOzer start failed.";
    } else {
        LOG_DEBUG() << "DadOzer start success.";
    }
}

// Keeps the server objects, the key and the callbacks, so that a later dadozer_start needs no new
// service.
void dadozer_stop(DadOzerService *service)
{
    std::lock_guard<std::mutex> guard(service->startLock);
    if (service->core) {
        httpd_stop(service->core->server.get());
    }
    if (service->stream) {
        tcpserver_stop(service->stream);
    }
}

// Each server goes while what its threads use still exists: first the session server, whose
// requests read the core's key and the stream server's port, then the stream server, which uses
// the service's callbacks, and last the service. Null is allowed.
void dadozer_destroy(DadOzerService *service)
{
    if (!service) {
        return;
    }
    if (service->core) {
        service->core->server.reset();
    }
    tcpserver_destroy(service->stream);
    delete service;
}

uint16_t dadozer_session_port(const DadOzerService *service)
{
    return service->sessionPort;
}

uint16_t dadozer_stream_port(const DadOzerService *service)
{
    return service->stream ? tcpserver_port(service->stream) : 0;
}

// Accepts IPv4 peers only: both addresses must have 4 bytes. Returns null as well for a refused
// peer or when memory is short. The address text is made before the peer check because the check
// takes it in that form.
RtspConnection *dadozer_connection_open(DadOzerService *service, const unsigned char *local,
                                        int localLength, const unsigned char *remote,
                                        int remoteLength)
{
    if (!service || localLength != 4 || remoteLength != 4) {
        return nullptr;
    }
    auto *connection = new (std::nothrow) RtspConnection;
    if (!connection) {
        return nullptr;
    }
    connection->service = service;
    std::memcpy(connection->local, local, 4);
    std::memcpy(connection->remote, remote, 4);
    std::snprintf(connection->remoteIp, sizeof connection->remoteIp, "%d.%d.%d.%d", remote[0],
                  remote[1], remote[2], remote[3]);
    if (service->peerCheck && !service->peerCheck(service->hub, connection->remoteIp)) {
        service->refusedSessions.refused(connection->remoteIp);
        delete connection;
        return nullptr;
    }
    // The nonce is the MD5 of the tick's four bytes, lowest first whatever the machine: 0x01020304
    // is hashed as 04 03 02 01. It stays the same for the whole connection, so the answer to a 401
    // must come over the connection that received it.
    const uint32_t tick = TickClock::now();
    const unsigned char tickBytes[4] = {uint8_t(tick), uint8_t(tick >> 8), uint8_t(tick >> 16),
                                        uint8_t(tick >> 24)};
    airplay::md5_hex(tickBytes, sizeof tickBytes, connection->nonce);
    return connection;
}

void dadozer_connection_close(RtspConnection *connection)
{
    // Stops the audio receiver (joining its thread) before the rest goes.
    delete connection;
}

// Null before the first ANNOUNCE or audio SETUP. The pointer is valid until the next of these, or
// until the connection closes.
RtpAudioReceiver *dadozer_connection_audio(RtspConnection *connection)
{
    return connection->raop_rtp.get();
}

// Answers one request in stages: the digest check, the common headers, an Apple-Challenge, then
// the method. Returns null without a core, a method or a CSeq header; otherwise the caller owns
// the response. A method with no branch below gets an empty 200.
RtspResponse *dadozer_connection_request(RtspConnection *connection, RtspRequest *request)
{
    if (!connection || !connection->service->core) {
        return nullptr;
    }
    RtspCore &core = *connection->service->core;
    const char *method = rtsp_request_get_method(request);
    const char *cseq = rtsp_request_get_header(request, "CSeq");
    if (!method || !cseq) {
        return nullptr;
    }
    RtspResponsePtr response(rtsp_response_create(200, "OK"));
    if (!response) {
        return nullptr;
    }
    bool authorized = true;
    // OPTIONS is answered without a digest even when a password is set.
    if (std::strcmp(method, "OPTIONS") == 0) {
        if (core.callbacks.options_notify) {
            core.callbacks.options_notify(connection->remoteIp);
        }
    } else if (!core.password.empty()) {
        const char *url = rtsp_request_get_url(request);
        const char *authorization = rtsp_request_get_header(request, "Authorization");
        if (!digest_auth_check(kRealm, core.password.c_str(), connection->nonce, method,
                               url ? url : "", authorization)) {
            authorized = false;
            // Replaces the 200 before the common headers are added, so that the 401 carries the
            // CSeq too.
            response.reset(rtsp_response_create(401, "Unauthorized"));
            if (!response) {
                return nullptr;
            }
            const std::string challenge =
                std::string("Digest realm=\"") + kRealm + "\", nonce=\"" + connection->nonce + "\"";
            rtsp_response_add_header(response.get(), "WWW-Authenticate", challenge.c_str());
        }
    }
    // The sender matches a reply to its request by CSeq, so it is echoed on refusals as well.
    rtsp_response_add_header(response.get(), "CSeq", cseq);
    rtsp_response_add_header(response.get(), "Apple-Jack-Status", "connected; type=analog");
    if (!authorized) {
        rtsp_response_finish(response.get(), nullptr, 0);
        return response.release();
    }
    // A request with a challenge ends here, whatever its method: an OPTIONS that carries one gets
    // no Public header.
    if (const char *challenge = rtsp_request_get_header(request, "Apple-Challenge")) {
        char answer[1024] = {};
        if (rsa_key_answer_challenge(core.key.get(), challenge, connection->local, 4,
                                     core.hardwareAddress, core.hardwareAddressLength, answer,
                                     sizeof answer) < 0) {
            // Clears whatever a failed call may have left in the buffer; the header is then sent
            // empty.
            answer[0] = '\0';
        }
        rtsp_response_add_header(response.get(), "Apple-Response", answer);
        rtsp_response_finish(response.get(), nullptr, 0);
        return response.release();
    }

    const char *url = rtsp_request_get_url(request);
    int bodyLength = 0;
    const char *body = rtsp_request_get_data(request, &bodyLength);
    QByteArray reply;
    // The body is sent back as it came; without one the reply is empty.
    if (std::strcmp(method, "POST") == 0 && url && std::strcmp(url, "/auth-setup") == 0) {
        reply = QByteArray(body, body ? bodyLength : 0);
    } else if (std::strcmp(method, "OPTIONS") == 0) {
        rtsp_response_add_header(response.get(), "Public", kPublic);
    } else if (std::strcmp(method, "ANNOUNCE") == 0) {
        if (body && bodyLength > 0) {
            // The description changes nothing here: audio payloads are never
            // decrypted. An idle receiver takes the place of the running one.
            connection->raop_rtp.reset();
            // This receiver is not started: an audio SETUP replaces it with one for the format
            // asked for. Until then it gives SET_PARAMETER and FLUSH something to act on.
            try {
                connection->raop_rtp = std::make_unique<RtpAudioReceiver>(
                    core.callbacks, AudioCodecAac, addressWord(connection->remote),
                    connection->service->endpoints.listenAddress);
            } catch (const std::bad_alloc &) {
                // The reply is still a 200, but the connection ends after it.
                rtsp_response_set_disconnect(response.get(), 1);
            }
        }
    } else if (std::strcmp(method, "SETUP") == 0) {
        if (body && bodyLength > 0) {
            reply = setupStream(connection, SetupPlist::readFirstStream(body, bodyLength));
            // The same value for every connection: requests are tied to their state by the
            // connection, and no Session header is read back.
            rtsp_response_add_header(response.get(), "Session", "ABEFCDCE");
        }
    } else if (std::strcmp(method, "SET_PARAMETER") == 0) {
        setParameter(connection, request);
    } else if (std::strcmp(method, "FLUSH") == 0) {
        // Without a usable RTP-Info the receiver is still flushed, with no sequence number given.
        if (connection->raop_rtp) {
            connection->raop_rtp->flush(
                flushSequence(rtsp_request_get_header(request, "RTP-Info")));
        }
    } else if (std::strcmp(method, "TEARDOWN") == 0) {
        // The body is read and the hub told before the connection goes. The header announces the
        // close to the peer; the disconnect flag tells our own server.
        teardown(connection, request);
        rtsp_response_add_header(response.get(), "Connection", "close");
        rtsp_response_set_disconnect(response.get(), 1);
    } else if (std::strcmp(method, "RECORD") == 0) {
        rtsp_response_add_header(response.get(), "Audio-Latency", "3750");
    } else if (std::strcmp(method, "GET_PARAMETER") == 0) {
        rtsp_response_add_header(response.get(), "Content-Type", "text/parameters");
        // The request's body is not looked at: the answer is this fixed volume, not the one last
        // set.
        reply = QByteArray(kVolumeReply);
    }
    rtsp_response_finish(response.get(), reply.isEmpty() ? nullptr : reply.constData(),
                         reply.size());
    return response.release();
}
