#pragma once

#include <cstdint>
#include <string>

// The built-in receiver service: a receiver on the same network sends its
// screen, camera picture and sound back to the PC through it. A session
// server (RTSP, TCP 51040 by default) takes the receiver's requests, a
// mirror stream server (TCP 51030) its packets, and each audio SETUP gets an
// RTP receiver on three UDP ports that the system picks. Everything that
// arrives reaches the return-stream hub through the callback table.
//
// Only a receiver that a running view let in may connect: every connection
// (and every RTP datagram) whose peer the peer check refuses is closed at
// once, and an open mirror stream at its next read, so no other host (nor
// the receiver of a view that stopped) can feed the decoders or end a
// mirror. Refusals are logged once per address, then as a count at most once
// a minute.

// Which audio payloads a receiver carries; only PCM is played.
enum AudioCodecSelector : int {
    AudioCodecAlac = 1,
    AudioCodecAac = 2,
    AudioCodecPcm = 4,
};

// The "type" of a SETUP stream dictionary.
enum SetupStreamType : uint64_t {
    SetupStreamAudio = 96,
    SetupStreamMirror = 110,
    SetupStreamTeardownMirror = 119, // acted upon in TEARDOWN only
};

// What the service calls, in table order. `context` is handed back to every
// audio callback. video_setup, video_close, teardown_notify and
// options_notify run on the session server's thread, video_data on the
// mirror stream server's, the audio ones on the audio receiver's thread of
// the connection. Data pointers are valid during the call only.
struct DadOzerCallbacks {
    void *context;
    void (*video_setup)(const char *remoteIp);
    void (*video_close)(const char *remoteIp);
    void (*teardown_notify)(void *hub, const char *remoteIp);
    void (*options_notify)(const char *remoteIp);
    void (*video_data)(const char *remoteIp, const char *payload, int length, int16_t type);
    void *(*audio_init)(void *context, int bits, int channels, int sampleRate);
    void (*audio_data)(void *context, void *session, const char *remoteIp, const char *data,
                       int length, int selector);
    void (*audio_destroy)(void *context, void *session);
    void (*audio_flush)(void *context, void *session);
    void (*audio_set_volume)(void *context, void *session, float volume);
    void (*audio_set_metadata)(void *context, void *session, const void *data, int length);
    void (*audio_set_coverart)(void *context, void *session, const void *data, int length);
};

// Called when a receiver tears its stream down: the hub and the receiver's
// address text.
using DadOzerTeardown = void (*)(void *hub, const char *remoteIp);
// True when the peer (dotted quad) may connect; any of the servers' threads.
using DadOzerPeerCheck = bool (*)(void *hub, const char *remoteIp);

// Where the service listens. Ports 0 let the system pick (tests).
struct DadOzerEndpoints {
    std::string listenAddress; // a dotted quad; empty: every local address
    uint16_t sessionPort = 51040;
    uint16_t streamPort = 51030;
};

struct DadOzerService;

// Made once by the hub: the table forwards to the hub's entries. Returns the
// service also when its session core could not be made (logged).
DadOzerService *dadozer_init(void *hub, DadOzerTeardown teardown, DadOzerPeerCheck peerCheck,
                             const DadOzerEndpoints &endpoints);
// Starts both servers; the outcome is only logged.
void dadozer_start(DadOzerService *service);
// Stops both servers and gives their ports back; dadozer_start takes them
// again.
void dadozer_stop(DadOzerService *service);

// The same service with a table of the caller's (tests). The hub pointer is
// handed to teardown_notify and the peer check; none of the peer check lets
// every peer in.
DadOzerService *dadozer_create(void *hub, const DadOzerCallbacks &callbacks,
                               DadOzerPeerCheck peerCheck, const DadOzerEndpoints &endpoints);
// Stops both servers and frees the service (never done by the hub).
void dadozer_destroy(DadOzerService *service);
// The bound ports once started, else 0.
uint16_t dadozer_session_port(const DadOzerService *service);
uint16_t dadozer_stream_port(const DadOzerService *service);

// The session server's three connection callbacks, for driving requests
// directly. Addresses are 4 bytes in network order. open returns none for a
// refused peer.
struct RtspConnection;
struct RtspRequest;
struct RtspResponse;
RtspConnection *dadozer_connection_open(DadOzerService *service, const unsigned char *local,
                                        int localLength, const unsigned char *remote,
                                        int remoteLength);
RtspResponse *dadozer_connection_request(RtspConnection *connection, RtspRequest *request);
void dadozer_connection_close(RtspConnection *connection);
// The connection's audio receiver's data port, or 0 without one (tests).
struct RtpAudioReceiver;
RtpAudioReceiver *dadozer_connection_audio(RtspConnection *connection);
