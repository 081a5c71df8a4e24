/*
 * Checks how a receiver's JSON reply is turned into server information. Hex feature text is parsed
 * into a bit mask that the feature predicates query, and whole replies go through the parser to
 * see which product type, members or error come out. The product type cases are table-driven: each
 * row holds a reply and the type expected from it.
 */
#include "connection/serverinfo.h"

#include "tests/support/paramname.h"

#include <gtest/gtest.h>

namespace
{

TEST(ReceiverFeature, ParsesSigned32BitHex)
{
    EXPECT_EQ(ReceiverFeature::parse(QStringLiteral("40")), 0x40);
    // Password support is bit 0x40, so the text "40" has to be read as hex; read as decimal 40
    // (0x28) that bit would be clear.
    EXPECT_TRUE(ReceiverFeature::hasPasswordFeature(ReceiverFeature::parse(QStringLiteral("40"))));
    // Bit 31 does not fit a signed 32-bit number: every bit reads as clear.
    EXPECT_EQ(ReceiverFeature::parse(QStringLiteral("90000000")), 0);
    EXPECT_EQ(ReceiverFeature::parse(QStringLiteral("zz")), 0);
    EXPECT_EQ(ReceiverFeature::parse(QString()), 0);
    // 0x10300340 has exactly six bits set: 0x10000000, 0x200000, 0x100000, 0x200, 0x100 and 0x40.
    const std::int32_t all = ReceiverFeature::parse(QStringLiteral("10300340"));
    EXPECT_TRUE(ReceiverFeature::hasPasswordFeature(all));
    EXPECT_TRUE(ReceiverFeature::hasProVersionFeature(all));
    EXPECT_TRUE(ReceiverFeature::hasWindowsFeature(all));
    EXPECT_TRUE(ReceiverFeature::hasModeratorFeature(all));
    EXPECT_TRUE(ReceiverFeature::hasPreviewV2Feature(all));
    EXPECT_TRUE(ReceiverFeature::hasDynamicPortFeature(all));
    // All bits below 0x10000000 are set here, so the dynamic port check must depend on that one
    // bit.
    EXPECT_FALSE(ReceiverFeature::hasDynamicPortFeature(0x0fffffff));
}

struct ProductCase {
    const char *json;
    int productType;
};

class ProductTypeTest : public ::testing::TestWithParam<ProductCase>
{
};

TEST_P(ProductTypeTest, LaterTestsWin)
{
    const auto info = parseServerInfo(QString::fromUtf8(GetParam().json));
    // This must stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(info.has_value()) << GetParam().json;
    EXPECT_EQ(info->productType, GetParam().productType) << GetParam().json;
}

// Rows with several markers fix the precedence: lite 1 turns type 1 into 2, versionFeature 2 beats
// lite (3), and flavor beats versionFeature (4). The last row gives -1 because flavor is
// case-sensitive and lite 0 does not count.
INSTANTIATE_TEST_SUITE_P(
    Replies, ProductTypeTest,
    ::testing::Values(
        ProductCase{R"({"name":"a","feature":"0"})", -1},
        ProductCase{R"({"name":"a","feature":"0","productType":"X KreldaDUV B2B"})", 0},
        ProductCase{R"({"name":"a","feature":"0","productType":"\"KreldaZAD E2V\""})", 1},
        ProductCase{R"({"name":"a","feature":"0","productType":"other"})", -1},
        ProductCase{R"({"name":"a","feature":"0","productType":"KreldaZAD E2V","lite":1})", 2},
        ProductCase{R"({"name":"a","feature":"0","lite":"1","versionFeature":2})", 3},
        ProductCase{R"({"name":"a","feature":"0","versionFeature":2,"flavor":"sorvet"})", 4},
        ProductCase{R"({"name":"a","feature":"0","flavor":"Sorvet","lite":0})", -1}),
    [](const ::testing::TestParamInfo<ProductCase> &info) {
        return paramName(info.index, "productType_" + std::to_string(info.param.productType));
    });

TEST(ServerInfo, NeedsNameAndFeature)
{
    ServerInfoError error = ServerInfoError::None;
    EXPECT_FALSE(parseServerInfo(QStringLiteral(R"({"name":"a","lite":1})"), &error));
    EXPECT_EQ(error, ServerInfoError::MissingNameOrFeature);
    EXPECT_FALSE(parseServerInfo(QStringLiteral(R"({"feature":"0"})"), &error));
    EXPECT_EQ(error, ServerInfoError::MissingNameOrFeature);
    // The closing brace is missing, so this fails as malformed JSON before any member is looked
    // up.
    EXPECT_FALSE(parseServerInfo(QStringLiteral(R"({"name":"a","feature":"0")"), &error));
    EXPECT_EQ(error, ServerInfoError::NotAnObject);
    EXPECT_FALSE(parseServerInfo(QStringLiteral(R"([{"name":"a","feature":"0"}])"), &error));
    EXPECT_EQ(error, ServerInfoError::NotAnObject);
}

TEST(ServerInfo, ReadsMembers)
{
    const auto info = parseServerInfo(QStringLiteral(
        R"({"name":"Room \"7\"","feature":"\"40\"","complexNetworkSupport":"1",
            "tvMirrorCrossNetworkMode":2})"));
    ASSERT_TRUE(info);
    // Quotes inside the values are dropped, which is also what lets the feature text parse as
    // 0x40.
    EXPECT_EQ(info->name, QStringLiteral("Room 7"));
    EXPECT_EQ(info->featureText, QStringLiteral("40"));
    EXPECT_EQ(info->feature, 0x40);
    EXPECT_TRUE(info->hasComplexNetworkSupport);
    // A value of 2 does not switch this flag on, while the text "1" does for the flag above.
    EXPECT_FALSE(info->hasTvMirrorCrossNetworkMode);
}

} // namespace
