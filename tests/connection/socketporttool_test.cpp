/*
 * Checks how a JSON port report changes the process-wide port table. A report is applied to the
 * singleton and six of its ports are read back as one array, so a single comparison shows both the
 * slots that changed and those that had to stay. Since the table outlives each test, the
 * parameterized cases start by resetting it.
 */
#include "connection/socketporttool.h"

#include <gtest/gtest.h>

#include <array>

namespace
{

using Ports = std::array<int, 6>;

// The order here is the order of kDefaults and of each expected array; changing one means changing
// all of them.
Ports currentPorts()
{
    auto *table = socketPortTool::instance();
    return {table->videoPort(), table->rtspPort(),  table->heartbeatPort(),
            table->inputPort(), table->statePort(), table->moderatorPort()};
}

// These numbers double as the keys in a report: "51040": 41000 replaces the second slot, whose
// default is 51040.
constexpr Ports kDefaults{51030, 51040, 51060, 52020, 52030, 57395};

struct ReportCase {
    const char *name;
    const char *report;
    Ports expected;
};

class PortReportTest : public ::testing::TestWithParam<ReportCase>
{
protected:
    // Without the reset, ports applied by an earlier case would show up where a later one expects
    // defaults.
    void SetUp() override { socketPortTool::instance()->resetPorts(); }
};

TEST_P(PortReportTest, AppliesOnlyUsableValues)
{
    socketPortTool::instance()->pausePortJson(QString::fromUtf8(GetParam().report));
    EXPECT_EQ(currentPorts(), GetParam().expected);
}

// Usable values run from 1 to 65535, and numeric text counts too. Each bad member is skipped on
// its own, so its slot keeps the old port. Fractions are rounded, 40000.6 giving 40001. Without a
// true hasChanged in a top-level object nothing is applied.
INSTANTIATE_TEST_SUITE_P(
    Reports, PortReportTest,
    ::testing::Values(
        ReportCase{"NotChanged", R"({"hasChanged": false, "ports": {"51030": 40000}})", kDefaults},
        ReportCase{"ChangedMissing", R"({"ports": {"51030": 40000}})", kDefaults},
        ReportCase{"OneMember",
                   R"({"hasChanged": true, "ports": {"51040": 41000}})",
                   {51030, 41000, 51060, 52020, 52030, 57395}},
        ReportCase{"NoPorts", R"({"hasChanged": true})", kDefaults},
        ReportCase{"TextAndNull",
                   R"({"hasChanged": true, "ports": {"52020": "52021", "51060": null}})",
                   {51030, 51040, 51060, 52021, 52030, 57395}},
        ReportCase{"AllSix",
                   R"({"hasChanged": true, "ports": {"51030": 1, "51040": 2, "51060": 3,
                       "52020": 4, "52030": 5, "57395": 65535, "54696": 7}})",
                   {1, 2, 3, 4, 5, 65535}},
        ReportCase{"FractionRounds",
                   R"({"hasChanged": true, "ports": {"51030": 40000.6}})",
                   {40001, 51040, 51060, 52020, 52030, 57395}},
        ReportCase{"OutOfRangeKeepsSlot",
                   R"({"hasChanged": true, "ports": {"51030": 0, "51040": -5, "51060": 65536,
                       "52020": 1e300, "52030": "abc", "57395": [1]}})",
                   kDefaults},
        ReportCase{"NotJson", "hasChanged true", kDefaults},
        ReportCase{"Array", R"([{"hasChanged": true, "ports": {"51030": 40000}}])", kDefaults},
        ReportCase{"Empty", "", kDefaults}),
    [](const ::testing::TestParamInfo<ReportCase> &info) { return std::string(info.param.name); });

TEST(SocketPortTool, ResetRestoresDefaultsAfterAReport)
{
    auto *table = socketPortTool::instance();
    table->pausePortJson(QStringLiteral(
        R"({"hasChanged": true, "ports": {"51030": 1000, "51040": 1001, "51060": 1002,
            "52020": 1003, "52030": 1004, "57395": 1005}})"));
    // Every slot must differ from its default first, otherwise the reset below could pass without
    // doing anything.
    ASSERT_EQ(currentPorts(), (Ports{1000, 1001, 1002, 1003, 1004, 1005}));
    table->resetPorts();
    EXPECT_EQ(currentPorts(), kDefaults);
    // The default table has a seventh entry that currentPorts() does not read.
    EXPECT_EQ(socketPortTool::defaultPorts()[6], 54696);
}

} // namespace
