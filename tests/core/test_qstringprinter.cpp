// A failed comparison of Qt text shows the text, as it shows a std::string,
// not the object's bytes.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

TEST(QStringPrinter, AFailedComparisonShowsTheText)
{
    const struct {
        const char *name;
        QString text;
        std::string shown;
    } cases[] = {
        {"plain", QStringLiteral("Sharing paused"), "\"Sharing paused\""},
        {"not ASCII", QStringLiteral("Caf\u00e9"),
         ::testing::PrintToString(std::string("Caf\xc3\xa9"))},
        {"line feed", QStringLiteral("a\nb"), "\"a\\nb\""},
        {"empty", QStringLiteral(""), "\"\""},
        {"null", QString(), "null QString"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(::testing::PrintToString(c.text), c.shown) << c.name;
    }
    EXPECT_EQ(::testing::PrintToString(QStringList{QStringLiteral("on"), QStringLiteral("off")}),
              "{ \"on\", \"off\" }");
}
