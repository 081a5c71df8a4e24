// Any JSON text from outside through the one JSON reader: it ends, leaks
// nothing however keys repeat, every key it reads is found by a lookup, and
// what it reads is a document that reads back to itself.

#include "core/jsontext.h"
#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace
{

// Whether a lookup of every key in every object of the value finds it.
bool everyKeyIsFound(const QJsonValue &value)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(),
                           [](const QJsonValue &item) { return everyKeyIsFound(item); });
    }
    if (!value.isObject()) {
        return true;
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!object.contains(it.key()) || !everyKeyIsFound(it.value())) {
            return false;
        }
    }
    return true;
}

} // namespace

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
    FUZZ_CHECK(everyKeyIsFound(document.isObject() ? QJsonValue(document.object())
                                                   : QJsonValue(document.array())),
               "a key that a lookup does not find");
    const QByteArray text = document.toJson(QJsonDocument::Compact);
    FUZZ_CHECK(parseJsonDocument(text).toJson(QJsonDocument::Compact) == text,
               "a document that does not read back to itself");
    return 0;
}
