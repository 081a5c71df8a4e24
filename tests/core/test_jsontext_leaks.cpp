// Runs under LeakSanitizer (see CMakeLists.txt): the process fails at exit
// when a parse of duplicate keys leaked.

#include "core/jsontext.h"

#include <QJsonObject>

#include <gtest/gtest.h>

TEST(JsonTextLeaks, DuplicateKeysReplacingContainersLeakNothing)
{
    const char *cases[] = {
        "{\"a\":[1],\"a\":2}",
        "{\"a\":{\"b\":[1,2,3]},\"a\":{\"c\":1},\"a\":null}",
        "{\"command\":[769],\"command\":769}",
        "[{\"x\":[[]],\"x\":{}},{\"y\":{\"z\":1},\"y\":[]}]",
        "{\"a\":[1],\"a\":2,", // broken after the duplicate
    };
    for (int round = 0; round < 50; ++round) {
        for (const char *c : cases) {
            parseJsonDocument(QByteArray(c));
        }
    }
    EXPECT_EQ(parseJsonDocument("{\"a\":[1],\"a\":2}").object().value("a").toInt(), 2);
}
