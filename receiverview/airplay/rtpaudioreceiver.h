#pragma once

#include "receiverview/airplay/airplay_raopservice.h"
#include "receiverview/airplay/audiopacketring.h"
#include "receiverview/airplay/socketfd.h"

#include <QByteArray>

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// One session connection's RTP audio: three UDP sockets on ports the system
// picks (control, timing, data), a thread that receives on them every 5 ms
// at most, and a packet ring that puts packets in order before each payload
// goes to audio_data with the codec selector. Payloads are neither
// decrypted nor decoded. Only datagrams from the session's own peer count;
// any other source is dropped.
//
// The session server's thread starts, stops and hands over pending changes
// (volume, flush, metadata, cover art); the receive thread takes them at the
// end of each pass and calls the callbacks. A newer pending change replaces
// one not taken yet.
class RtpAudioReceiver
{
public:
    // `peer`: the session's peer, 4 bytes in network order as one word (0:
    // any source). `bindAddress`: a dotted quad, empty for every address.
    // Throws std::bad_alloc.
    RtpAudioReceiver(const DadOzerCallbacks &callbacks, int selector, uint32_t peer,
                     const std::string &bindAddress = std::string());
    ~RtpAudioReceiver();
    RtpAudioReceiver(const RtpAudioReceiver &) = delete;
    RtpAudioReceiver &operator=(const RtpAudioReceiver &) = delete;

    // Opens the sockets and starts the thread, unless running already.
    // False (ports 0) when a socket could not be opened.
    bool start(uint16_t remoteControlPort, uint16_t remoteTimingPort);
    // Returns once the thread has ended (within one pass).
    void stop();
    bool isRunning() const;

    uint16_t controlPort() const { return m_controlPort; }
    uint16_t timingPort() const { return m_timingPort; }
    uint16_t dataPort() const { return m_dataPort; }
    int selector() const { return m_selector; }

    void setVolume(float volume);
    // A sequence number, or none: the ring is emptied.
    void flush(std::optional<uint16_t> sequence);
    void setMetadata(const char *data, int length);
    void setCoverArt(const char *data, int length);

private:
    void run();
    bool applyPending();
    bool acceptSource(const sockaddr_in &source) const;

    DadOzerCallbacks m_callbacks;
    const int m_selector;
    const uint32_t m_peer;
    const std::string m_bindAddress;
    AudioPacketRing m_ring;
    void *m_session = nullptr;

    mutable std::mutex m_stateLock;
    bool m_running = false;
    bool m_joined = true;
    uint16_t m_remoteControlPort = 0;
    uint16_t m_remoteTimingPort = 0;
    bool m_volumeChanged = false;
    float m_volume = 0;
    bool m_flushPending = false;
    std::optional<uint16_t> m_flushSequence;
    std::optional<QByteArray> m_metadata;
    std::optional<QByteArray> m_coverArt;

    SocketFd m_controlSocket;
    SocketFd m_timingSocket;
    SocketFd m_dataSocket;
    uint16_t m_controlPort = 0;
    uint16_t m_timingPort = 0;
    uint16_t m_dataPort = 0;
    std::thread m_thread;
};
