// The neighbour table as /proc/net/arp lists it, from fixture files.

#include "platform/arptable.h"

#include "tests/support/paramname.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

QString fixture(const char *name)
{
    return QDir(QStringLiteral(KIVRUN_ARP_FIXTURES)).filePath(QString::fromLatin1(name));
}

struct Lookup {
    const char *mac;
    const char *address;
};

class ArpLookup : public ::testing::TestWithParam<Lookup>
{
};

const Lookup kLookups[] = {
    {"AA:BB:CC:DD:EE:0F", "192.0.2.20"}, // the table writes it in lower case
    {"aa-bb-cc-dd-ee-0f", "192.0.2.20"},
    {"  Aa:Bb:cC:dD-eE:0f \n", "192.0.2.20"},
    {"02:FC:00:00:00:05", "192.0.2.1"},
    {"DE:AD:BE:EF:00:01", "198.51.100.7"}, // the first of two
    {"00:00:00:00:00:00", ""},             // only an incomplete entry has it
    {"AA:BB:CC:DD:EE:10", ""},
    {"AABBCCDDEE0F", ""},
    {"", ""},
    {"   ", ""},
};

TEST_P(ArpLookup, FindsTheAddressOfAMac)
{
    const ArpTable table = ArpTable::read(fixture("neighbours"));
    EXPECT_EQ(table.addressOf(QString::fromLatin1(GetParam().mac)),
              QString::fromLatin1(GetParam().address));
}

INSTANTIATE_TEST_SUITE_P(Table, ArpLookup, ::testing::ValuesIn(kLookups),
                         [](const ::testing::TestParamInfo<Lookup> &info) {
                             return paramName(info.index, info.param.mac);
                         });

TEST(ArpTable, ReadsEveryNeighbourLineWithItsColumns)
{
    const ArpTable table = ArpTable::read(fixture("neighbours"));
    ASSERT_EQ(table.entries().size(), 5);
    const ArpTable::Entry &second = table.entries().at(1);
    EXPECT_EQ(second.address, QStringLiteral("192.0.2.20"));
    EXPECT_EQ(second.hardwareAddress, QStringLiteral("AA:BB:CC:DD:EE:0F"));
    EXPECT_TRUE(second.complete);
    EXPECT_EQ(second.device, QStringLiteral("wlan0"));
    EXPECT_FALSE(table.entries().at(2).complete);
    EXPECT_TRUE(table.entries().at(3).complete); // 0x6: complete and permanent
}

TEST(ArpTable, SkipsMalformedLinesAndKeepsTheRest)
{
    const ArpTable table = ArpTable::read(fixture("malformed"));
    QStringList addresses;
    for (const ArpTable::Entry &entry : table.entries()) {
        addresses << entry.address;
    }
    // Short lines, addresses that are no dotted quad, hardware addresses of
    // another length or with other letters, the header and a flags column
    // that is no number (kept, as not complete).
    EXPECT_EQ(addresses, (QStringList{QStringLiteral("192.0.2.36"), QStringLiteral("192.0.2.37"),
                                      QStringLiteral("192.0.2.38")}));
    EXPECT_EQ(table.addressOf(QStringLiteral("AA:BB:CC:DD:EE:04")), QStringLiteral("192.0.2.36"));
    EXPECT_EQ(table.addressOf(QStringLiteral("AA:BB:CC:DD:EE:05")), QString());
    EXPECT_EQ(table.addressOf(QStringLiteral("AA:BB:CC:DD:EE:06")), QStringLiteral("192.0.2.38"));
    EXPECT_EQ(table.addressOf(QStringLiteral("AA:BB:CC:DD:EE:01")), QString());
}

TEST(ArpTable, AMissingOrEmptyFileIsAnEmptyTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(ArpTable::read(dir.filePath(QStringLiteral("none"))).entries().isEmpty());
    QFile empty(dir.filePath(QStringLiteral("empty")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_TRUE(ArpTable::read(empty.fileName()).entries().isEmpty());
    EXPECT_EQ(ArpTable::read(empty.fileName()).addressOf(QStringLiteral("AA:BB:CC:DD:EE:0F")),
              QString());
}

TEST(ArpTable, TheKernelsOwnTableReads)
{
    // Whatever this machine's neighbours are, every entry read is well formed.
    const ArpTable table = ArpTable::read();
    for (const ArpTable::Entry &entry : table.entries()) {
        EXPECT_EQ(entry.hardwareAddress.size(), 17) << qPrintable(entry.address);
    }
}

} // namespace
