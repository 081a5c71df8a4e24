// The port report: the receiver's JSON answer to getListenedPort, applied to
// the port table. Whatever it says, every port stays one a channel can use.

#include "connection/socketporttool.h"
#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes.truncate(nul);
    }
    socketPortTool *ports = socketPortTool::instance();
    ports->resetPorts();
    ports->pausePortJson(QString::fromUtf8(bytes));
    for (int port : {ports->videoPort(), ports->rtspPort(), ports->heartbeatPort(),
                     ports->inputPort(), ports->statePort(), ports->moderatorPort()}) {
        FUZZ_CHECK(port >= 1 && port <= 65535, "a port no channel can use");
    }
    return 0;
}
