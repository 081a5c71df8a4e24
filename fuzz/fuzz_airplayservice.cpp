// The built-in receiver service's readers of outside bytes. The first
// payload byte picks one (the rest of the input is a FuzzInput):
//
//   0  a session connection's bytes through the request parser into the
//      service's request handling, bodies included (SETUP and TEARDOWN
//      property lists, SET_PARAMETER, FLUSH's RTP-Info)
//   1  mirror stream bytes through the reassembly buffer and the
//      cross-network handler, whole and cut: the same packets either way
//   2  RTP datagrams (each a 2-byte little-endian length, then its bytes)
//      through the audio packet ring

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "receiverview/airplay/airplay_raopservice.h"
#include "receiverview/airplay/audiopacketring.h"
#include "receiverview/airplay/mirrorstreambuffer.h"
#include "receiverview/airplay/rtsprequest.h"
#include "receiverview/airplay/rtspresponse.h"
#include "receiverview/mirrorhandler.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <vector>

namespace
{
DadOzerService *s_service = nullptr;

struct Seen {
    QByteArray payload;
    int type;
    bool operator==(const Seen &other) const
    {
        return payload == other.payload && type == other.type;
    }
};
std::vector<Seen> s_seen;

void collectBuffer(void *, const uint8_t *payload, int length, uint16_t type)
{
    s_seen.push_back({QByteArray(reinterpret_cast<const char *>(payload), length), type});
}

void collectVideo(void *, const QByteArray &, const char *payload, int length, int type)
{
    s_seen.push_back({QByteArray(payload, length), type});
}

void collectAudio(void *, const QByteArray &, const char *payload, int length, int selector)
{
    s_seen.push_back({QByteArray(payload, length), -selector});
}

std::vector<Seen> throughBuffer(const QList<QByteArray> &pieces)
{
    s_seen.clear();
    MirrorStreamBuffer buffer(&collectBuffer, nullptr);
    for (const QByteArray &piece : pieces) {
        if (buffer.append(reinterpret_cast<const uint8_t *>(piece.constData()), piece.size()) ==
            MirrorStreamBuffer::Overlong) {
            break;
        }
    }
    return s_seen;
}

std::vector<Seen> throughHandler(const QList<QByteArray> &pieces)
{
    s_seen.clear();
    MirrorHandler handler("127.0.0.1", nullptr, &collectVideo, &collectAudio);
    for (const QByteArray &piece : pieces) {
        if (!handler.parse(piece)) {
            break;
        }
    }
    return s_seen;
}

void requests(const FuzzInput &input)
{
    const unsigned char local[4] = {127, 0, 0, 1};
    const unsigned char remote[4] = {127, 0, 0, 2};
    RtspConnection *connection = dadozer_connection_open(s_service, local, 4, remote, 4);
    RtspRequestPtr request(rtsp_request_create());
    for (const QByteArray &piece : input.pieces()) {
        int at = 0;
        while (at < piece.size()) {
            const int taken =
                rtsp_request_add_data(request.get(), piece.constData() + at, piece.size() - at);
            if (taken < 0) {
                dadozer_connection_close(connection);
                return;
            }
            at += taken;
            if (rtsp_request_is_complete(request.get())) {
                RtspResponsePtr response(dadozer_connection_request(connection, request.get()));
                request.reset(rtsp_request_create());
            } else if (taken == 0) {
                break;
            }
        }
    }
    dadozer_connection_close(connection);
}

void datagrams(const QByteArray &bytes)
{
    AudioPacketRing ring(bytes.isEmpty()  ? AudioCodecPcm
                         : (bytes[0] & 1) ? AudioCodecPcm
                                          : AudioCodecAac);
    int at = 1;
    while (at + 2 <= bytes.size()) {
        const int length = uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8;
        at += 2;
        const int available = std::min(length, int(bytes.size()) - at);
        ring.put(reinterpret_cast<const uint8_t *>(bytes.constData() + at), available);
        at += available;
        int out = 0;
        while (const uint8_t *audio = ring.take(&out)) {
            if (out < 0 || out > AudioPacketRing::kSlotBytes || (out > 0 && !audio)) {
                std::abort();
            }
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp(FuzzEnvironment::Application::Core);
    DadOzerCallbacks callbacks = {};
    callbacks.audio_init = [](void *, int, int, int) -> void * { return nullptr; };
    callbacks.audio_data = [](void *, void *, const char *, const char *, int, int) {};
    callbacks.audio_destroy = [](void *, void *) {};
    DadOzerEndpoints endpoints;
    endpoints.listenAddress = "127.0.0.1";
    endpoints.sessionPort = 0;
    endpoints.streamPort = 0;
    // Never started: requests are handed to it directly.
    s_service = dadozer_create(nullptr, callbacks, nullptr, endpoints);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const FuzzInput input = FuzzInput::parse(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        requests(input);
        break;
    case 1: {
        input.sameWholeAndCut(throughBuffer, "the buffered packets changed with a cut");
        input.sameWholeAndCut(throughHandler, "the handled packets changed with a cut");
        break;
    }
    default:
        datagrams(input.payload);
        break;
    }
    return 0;
}
