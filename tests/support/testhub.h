#pragma once

#include "receiverview/videopreviewserver.h"

// The return-stream hub in tests. Its built-in receiver listens on every
// address and the design's ports unless told otherwise, so every test
// process that makes the hub (directly, or through a VideoPreview or the
// main form) first calls useLoopbackHub(): 127.0.0.1, ports the system
// picks, and the fixed test key below in the private home.
namespace TestHub
{
// Writes the test key where the built-in receiver looks for its key, so a
// test process does not make a 2048-bit key of its own.
void installServiceKey();

// installServiceKey(), then the options for the hub: loopback, ephemeral
// session and stream ports; the rest as given. Once the hub exists its
// options stay: then true only when it was made on loopback so.
bool useLoopbackHub(VideoPreviewServerOptions options = VideoPreviewServerOptions());
} // namespace TestHub
