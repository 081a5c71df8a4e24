#pragma once

#include "receiverview/videoframe.h"
#include "receiverview/videopreviewserver.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <vector>

// A UDP listener on 127.0.0.1 and an ephemeral port, standing in for the
// local consumer of the return sound; made once per process.
class SoundListener
{
public:
    static SoundListener &instance();
    quint16 port() const { return m_port; }
    // The next datagram, or an empty array after `timeoutMs`.
    QByteArray receive(int timeoutMs = 5000);

private:
    SoundListener();
    int m_socket = -1;
    quint16 m_port = 0;
};

// The hub of this test process, made with loopback endpoints, the sound
// listener above and short timer periods (50 ms poll, 20 ms watchdog).
VideoPreviewServer *testHub();

// A solid planar YUV 4:2:0 frame of the colour's BT.601 values.
VideoFrame solidYuvFrame(int width, int height, QColor colour);
