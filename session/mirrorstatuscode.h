#pragma once

// The outcome codes of a casting session (desktop_rtsp::notifyStatus) and of
// its video worker (desktop_manager::errorCode).
enum MirrorStatusCode : int {
    FirstFrameDelivered = 0,    // the session is live
    ControlConnectFailed = 256, // control connection not open within 3000 ms
    ConnectionLost = 259,       // control connection left, or a video send failed
    VideoConnectFailed = 260,   // video port not reachable within 3000 ms, or no encoder
    CastWindowClosed = -261,    // the shared window is gone; a normal end
};
