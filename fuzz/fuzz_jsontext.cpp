// Any JSON text from outside through the one JSON reader: it ends, leaks
// nothing however keys repeat, and what it reads is a document that reads
// back to itself.

#include "core/jsontext.h"
#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"

#include <QByteArray>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QJsonParseError error{};
    const QJsonDocument document = parseJsonDocument(bytes, &error);
    FUZZ_CHECK(document.isNull() == (error.error != QJsonParseError::NoError),
               "a document with an error, or an error without a document");
    if (document.isNull()) {
        FUZZ_CHECK(error.offset >= 0 && error.offset <= bytes.size(), "an error beyond the text");
        return 0;
    }
    FUZZ_CHECK(document.isObject() || document.isArray(), "a document of neither kind");
    const QByteArray text = document.toJson(QJsonDocument::Compact);
    FUZZ_CHECK(parseJsonDocument(text).toJson(QJsonDocument::Compact) == text,
               "a document that does not read back to itself");
    return 0;
}
