// What the update server and download servers send: the version check's
// JSON answer, the Accept-Ranges, Content-Length and Content-Range values
// that decide where a download goes on, and the head of a downloaded package.
// Every reader gets the whole input.

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "settings/update/httpranges.h"
#include "settings/update/packagecheck.h"
#include "settings/update/versionreply.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    const VersionReply reply = VersionReply::parse(bytes);
    if (!reply.isObject) {
        FUZZ_CHECK(reply.code == 0 && !reply.needUpdate && reply.packageUrl.isEmpty(),
                   "a reply that is no object gave fields");
    }
    FUZZ_CHECK(reply.isJson || !reply.isObject, "an object that is not JSON");

    HttpRanges::acceptsByteRanges(bytes);
    FUZZ_CHECK(HttpRanges::parseContentLength(bytes) >= 0, "a negative length");
    const qint64 start = HttpRanges::parseContentRangeStart(bytes);
    FUZZ_CHECK(start >= -1, "a range start below -1");

    if (PackageCheck::isDebianPackageHead(bytes)) {
        FUZZ_CHECK(bytes.startsWith("!<arch>\n"), "a package without the archive magic");
    }
    PackageCheck::isMd5Text(QString::fromUtf8(bytes));
    return 0;
}
