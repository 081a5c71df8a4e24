// Server information: the receiver's JSON answer to getServerInfo, as the
// coordinator reads it (the reply text up to its first NUL byte).

#include "connection/serverinfo.h"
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
    ServerInfoError error = ServerInfoError::None;
    const std::optional<ServerInfo> info = parseServerInfo(QString::fromUtf8(bytes), &error);
    FUZZ_CHECK(info.has_value() == (error == ServerInfoError::None), "result and reason disagree");
    if (info) {
        FUZZ_CHECK(info->feature == ReceiverFeature::parse(info->featureText), "feature word");
        FUZZ_CHECK(info->productType >= -1 && info->productType <= 4, "product type");
        FUZZ_CHECK(!info->name.contains(QLatin1Char('"')), "quotes left in the name");
    }
    return 0;
}
