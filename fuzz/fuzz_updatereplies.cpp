// What the update server and download servers send: the version check's
// JSON answer, the Accept-Ranges, Content-Length, Content-Range, ETag and
// Last-Modified values that decide where a download goes on, and the head of
// a downloaded package; and the record beside a partial download, read back
// from the download folder. Every reader gets the whole input.

#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"
#include "settings/update/httpranges.h"
#include "settings/update/packagecheck.h"
#include "settings/update/partialdownload.h"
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

    const QByteArray version = HttpRanges::validator(bytes, bytes);
    FUZZ_CHECK(version.size() <= HttpRanges::kMaxValidatorBytes, "a validator beyond its bound");
    if (HttpRanges::isEntityTag(version)) {
        FUZZ_CHECK(version == bytes.trimmed(), "an entity tag that is not the header's");
    }

    if (const std::optional<PartialDownload::Record> record = PartialDownload::parseRecord(bytes)) {
        FUZZ_CHECK(bytes.size() <= PartialDownload::kMaxRecordBytes, "a record beyond its bound");
        FUZZ_CHECK(!record->url.isEmpty() && !record->target.isEmpty(), "a record without names");
        // What is read is written back the same (names aside: Qt writes a
        // lone surrogate as U+FFFD).
        const std::optional<PartialDownload::Record> again =
            PartialDownload::parseRecord(PartialDownload::serialise(*record));
        FUZZ_CHECK(again && again->validator == record->validator &&
                       again->inode == record->inode && again->device == record->device,
                   "a record that does not read back");
    }

    if (PackageCheck::isDebianPackageHead(bytes)) {
        FUZZ_CHECK(bytes.startsWith("!<arch>\n"), "a package without the archive magic");
    }
    PackageCheck::isMd5Text(QString::fromUtf8(bytes));
    return 0;
}
