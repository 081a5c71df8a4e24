#include "core/jsontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <gtest/gtest.h>

namespace
{

// How Qt sees a document: its compact text and, member by member, the type
// that toVariant() gives (the readers convert through variants).
QString describe(const QJsonDocument &document)
{
    QString text = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    const QVariant variant = document.toVariant();
    if (document.isObject()) {
        const QVariantMap map = variant.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            text += QLatin1Char(' ') + it.key() + QLatin1Char('=') +
                    QString::fromLatin1(it.value().typeName());
        }
    }
    return text;
}

} // namespace

// Inputs without duplicate keys read exactly as QJsonDocument::fromJson reads
// them (fromJson itself is safe on these).
TEST(JsonText, ReadsAsQtDoes)
{
    const char *cases[] = {
        "{\"a\":1,\"b\":1.5,\"c\":1e300,\"d\":12345678901234567890,\"e\":-9223372036854775808}",
        "{\"f\":9007199254740993,\"g\":1.0,\"h\":-0,\"i\":1E2,\"j\":-9223372036854775809}",
        "{\"s\":\"t\\u00e9xt \\\"q\\\" "
        "\\n\",\"n\":null,\"t\":true,\"u\":false,\"z\":\"a\\u0000b\"}",
        "{\"nested\":{\"list\":[1,[2,{\"x\":[]}],\"3\"]},\"empty\":{}}",
        "[1,2,{\"a\":\"b\"}]",
        "[]",
        " \r\n\t{\"a\":1} \n",
        "\xEF\xBB\xBF{\"bom\":1}",
        "{\"utf8\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}",
        // Qt's own leniency inside strings: raw control characters, and a
        // backslash before a character without escape meaning
        "{\"a\":\"line\nbreak\ttab\"}",
        "{\"k\x01\":\"\x1f\"}",
        "{\"a\":\"x\\y\\q\\\n\"}",
        "{\"a\":\"\\\xC3\xA9\"}",
        "{\"a\":\"\\u00e9\\\"\\/\"}",
        "{\"a\":\"\\uZZZZ\"}",
        // errors
        "",
        "1",
        "\"text\"",
        "null",
        "{\"a\":1e400}",
        "{\"a\":-1e-400}",
        "{\"a\":01}",
        "{\"a\":1,}",
        "{\"k\":\"\xff\"}",
        "{\"a\":true}extra",
        "{\"a\":1}{\"b\":2}",
        "{\"a\":tru}",
        "{'a':1}",
        "{\"castMode\":1",
    };
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        const QByteArray bytes(c);
        QJsonParseError qtError{};
        const QJsonDocument expected = QJsonDocument::fromJson(bytes, &qtError);
        QJsonParseError ourError{};
        const QJsonDocument actual = parseJsonDocument(bytes, &ourError);
        EXPECT_EQ(ourError.error == QJsonParseError::NoError,
                  qtError.error == QJsonParseError::NoError);
        EXPECT_EQ(actual.isNull(), expected.isNull());
        EXPECT_EQ(describe(actual).toStdString(), describe(expected).toStdString());
    }
}

TEST(JsonText, NestingStopsWhereQtStops)
{
    for (int depth : {1024, 1025}) {
        SCOPED_TRACE(depth);
        const QByteArray bytes = QByteArray(depth, '[') + QByteArray(depth, ']');
        QJsonParseError qtError{};
        QJsonDocument::fromJson(bytes, &qtError);
        QJsonParseError ourError{};
        const QJsonDocument document = parseJsonDocument(bytes, &ourError);
        EXPECT_EQ(ourError.error, qtError.error);
        EXPECT_EQ(document.isArray(), depth == 1024);
    }
}

// Of duplicate keys the last wins, whatever the values are; escaped and
// plain spellings of one key are the same key.
TEST(JsonText, LastDuplicateKeyWins)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"{\"a\":[1],\"a\":2}", "{\"a\":2}"},
        {"{\"a\":{\"x\":1},\"b\":0,\"a\":[3]}", "{\"a\":[3],\"b\":0}"},
        {"{\"a\":1,\"\\u0061\":{\"y\":[]}}", "{\"a\":{\"y\":[]}}"},
        {"{\"o\":{\"k\":[1],\"k\":[2],\"k\":\"last\"}}", "{\"o\":{\"k\":\"last\"}}"},
        {"{\"command\":[768],\"command\":769}", "{\"command\":769}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        QJsonParseError error{};
        const QJsonDocument document = parseJsonDocument(QByteArray(c.in), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        EXPECT_EQ(document.toJson(QJsonDocument::Compact), QByteArray(c.out));
    }
}

TEST(JsonText, ManyKeysStayInOrder)
{
    // Keys arrive in reverse order; every one must still be found.
    QByteArray bytes = "{";
    for (int i = 5000; i > 0; --i) {
        bytes += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    }
    bytes += "\"k1\":-1}";
    const QJsonObject object = parseJsonDocument(bytes).object();
    ASSERT_EQ(object.size(), 5000);
    EXPECT_EQ(object.value(QStringLiteral("k1")).toInt(), -1);
    EXPECT_EQ(object.value(QStringLiteral("k4321")).toInt(), 4321);
}
