// Which process made a window, as another client wrote it: _NET_WM_PID and
// WM_CLIENT_MACHINE of every odd shape decode to a process number or a host
// name only when they are one, and never read past the bytes handed over.

#include "platform/windowownerproperty.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <climits>
#include <vector>

namespace
{

// Atoms as a server numbers them (XA_CARDINAL, XA_STRING, XA_ATOM).
constexpr unsigned long kCardinal = 6;
constexpr unsigned long kString = 31;
constexpr unsigned long kAtom = 4;

} // namespace

TEST(WindowOwnerProperty, ProcessIdOfOddProperties)
{
    struct Case {
        const char *name;
        unsigned long type;
        int format;
        std::vector<unsigned long> values;
        unsigned long count; // as the property claims
        qint64 expected;
    } cases[] = {
        {"one CARDINAL", kCardinal, 32, {4242}, 1, 4242},
        {"two values, the first counts", kCardinal, 32, {17, 99}, 2, 17},
        {"the upper half carries nothing", kCardinal, 32, {0xabcd00001234UL}, 1, 0x1234},
        {"the largest 32-bit value", kCardinal, 32, {0xffffffffUL}, 1, 0xffffffffLL},
        {"no value", kCardinal, 32, {}, 0, 0},
        {"wrong type", kAtom, 32, {4242}, 1, 0},
        {"format 8", kCardinal, 8, {4242}, 1, 0},
        {"format 16", kCardinal, 16, {4242}, 1, 0},
        {"no format of X's", kCardinal, 24, {4242}, 1, 0},
        {"a count beyond the bytes", kCardinal, 32, {4242}, 2, 0},
        {"a huge count", kCardinal, 32, {4242}, ULONG_MAX, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An exact-size copy: a read past the end shows under the sanitizers.
        const std::vector<unsigned long> exact(c.values);
        WindowOwnerProperty::Raw raw;
        raw.type = c.type;
        raw.format = c.format;
        raw.count = c.count;
        raw.data = exact.empty() ? nullptr : exact.data();
        raw.bytes = exact.size() * sizeof(unsigned long);
        EXPECT_EQ(WindowOwnerProperty::processId(raw, kCardinal), c.expected);
    }
}

TEST(WindowOwnerProperty, ClientMachineOfOddProperties)
{
    const QByteArray longest(255, 'h');
    struct Case {
        const char *name;
        unsigned long type;
        int format;
        QByteArray bytes;
        long count; // -1: as many as there are bytes
        QString expected;
    } cases[] = {
        {"a host name, no terminator", kString, 8, "desk", -1, "desk"},
        {"a terminator written with it", kString, 8, QByteArray("desk\0", 5), -1, "desk"},
        {"several NULs at its end", kString, 8, QByteArray("desk\0\0\0", 7), -1, "desk"},
        {"a NUL inside: a list, no host", kString, 8, QByteArray("desk\0other", 10), -1, ""},
        {"a NUL first", kString, 8, QByteArray("\0desk", 5), -1, ""},
        {"NULs only", kString, 8, QByteArray("\0\0", 2), -1, ""},
        {"empty", kString, 8, QByteArray(), -1, ""},
        {"Latin-1 bytes", kString, 8, "d\xe9sk", -1, QString::fromLatin1("d\xe9sk")},
        {"the longest host name", kString, 8, longest, -1, QString::fromLatin1(longest)},
        {"longer than any host name", kString, 8, longest + 'h', -1, ""},
        {"the count cuts it short", kString, 8, "desktop", 4, "desk"},
        {"a count beyond the bytes", kString, 8, "desk", 5, ""},
        {"a huge count", kString, 8, "desk", LONG_MAX, ""},
        {"wrong type", kCardinal, 8, "desk", -1, ""},
        {"format 32", kString, 32, "desk", 1, ""},
        {"format 16", kString, 16, "desk", 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the bytes, no terminator behind them.
        const std::vector<char> exact(c.bytes.begin(), c.bytes.end());
        WindowOwnerProperty::Raw raw;
        raw.type = c.type;
        raw.format = c.format;
        raw.count = c.count < 0 ? exact.size() : static_cast<unsigned long>(c.count);
        raw.data = exact.empty() ? nullptr : exact.data();
        raw.bytes = exact.size();
        EXPECT_EQ(WindowOwnerProperty::clientMachine(raw, kString), c.expected);
    }
}
