#pragma once

#include "receiverview/airplay/airplay_raopservice.h"
#include "receiverview/videopreviewserver.h"

// The built-in receiver is made once per process, with the first window, and
// keeps the ports it took. A case that starts and ends with its servers
// stopped finds 51040 and 51030 as a freshly started client does, and leaves
// them for a fake receiver of the next case.
inline void giveBackBuiltInReceiverPorts()
{
    if (VideoPreviewServer *hub = VideoPreviewServer::existing()) {
        dadozer_stop(hub->service());
    }
}
