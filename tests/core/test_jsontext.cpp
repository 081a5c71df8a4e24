#include "core/jsontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <gtest/gtest.h>

namespace
{

// How Qt sees a value through toVariant(), which the readers convert
// through: each value's type and, for numbers, its exact value (a compact
// text would round integers beyond 2^53); strings code unit by code unit.
QString describe(const QVariant &value)
{
    QString text = QString::fromLatin1(value.typeName()) + QLatin1Char('(');
    switch (value.userType()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            text += describe(it.key()) + QLatin1Char(':') + describe(it.value()) + QLatin1Char(' ');
        }
        break;
    }
    case QMetaType::QVariantList:
        for (const QVariant &item : value.toList()) {
            text += describe(item) + QLatin1Char(' ');
        }
        break;
    case QMetaType::QString:
        for (const QChar c : value.toString()) {
            text += QString::number(c.unicode(), 16) + QLatin1Char(' ');
        }
        break;
    case QMetaType::Double:
        text += QString::number(value.toDouble(), 'g', 17);
        break;
    default:
        text += value.toString();
    }
    return text + QLatin1Char(')');
}

QString describe(const QJsonDocument &document)
{
    return describe(document.toVariant());
}

// A literal's bytes, NULs included.
template <std::size_t N> QByteArray bytesOf(const char (&text)[N])
{
    return QByteArray(text, int(N - 1));
}

} // namespace

// Inputs without duplicate keys read exactly as QJsonDocument::fromJson reads
// them (fromJson itself is safe on these).
TEST(JsonText, ReadsAsQtDoes)
{
    const QByteArray cases[] = {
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
        // a receiver name cut inside an emoji: Qt keeps the lone code unit
        "[\"\\ud800\"]",
        "{\"name\":\"Room \\ud83d\",\"\\udc00\":\"\\ud83d\\ude00\\ude00\"}",
        "[\"\\ud800\\u0041\\udbff\\n\"]",
        // integers keep their digits up to 2^63, beyond they are doubles
        "[9007199254740993,-9007199254740993,9223372036854775807,9223372036854775808]",
        // points without digits on one side
        "{\"a\":.0e1,\"b\":232.,\"c\":-.5,\"d\":1.e5,\"e\":.1E+2}",
        "[.]",
        "[-.]",
        "[.e1]",
        "[1.5.]",
        "[+1]",
        // errors
        QByteArray("{\"a\":1}\0{\"b\":2}", 15),
        QByteArray("{\"a\":1}\0", 8),
        QByteArray("[1,\0 2]", 7),
        QByteArray("\0[1]", 4),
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
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toPercentEncoding("{}[]\":,.-+ ").toStdString());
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

// Where a rewritten text fails, the error names a place in the bytes given,
// never one past their end, however much the rewrite lengthened them (a
// raw NUL in a string is read as the six bytes of its escape). The first
// case: a backslash taken out makes a surrogate escape, and the NULs after
// it fail it.
TEST(JsonText, AnErrorOffsetLiesInsideTheText)
{
    const QByteArray cases[] = {
        bytesOf("[\"Roo/! \\u\\d83d\0\0\0\0"),
        bytesOf("[\"\\ud83d\0\0\0\0\0\0"),
        bytesOf("[\"\0\0\0\0\0\0"),
        bytesOf("{\"a\":\"\x01\x02\x03\x04"),
        bytesOf("[\"\\q\\q\\q"),
        bytesOf("[.5,\"\0\0\0\\x"),
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        QJsonParseError error{};
        EXPECT_TRUE(parseJsonDocument(bytes, &error).isNull());
        EXPECT_NE(error.error, QJsonParseError::NoError);
        EXPECT_GE(error.offset, 0);
        EXPECT_LE(error.offset, bytes.size());
    }
    QJsonParseError error{};
    parseJsonDocument(cases[0], &error);
    EXPECT_EQ(error.offset, 15) << "at the first NUL, where the surrogate's pair should be";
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

// A document that repeats a key is built without Qt's reader, and still
// reads as Qt's would where Qt's values can hold the result.
TEST(JsonText, RepeatedKeysReadAsQtWhereItsValuesCan)
{
    const struct {
        QByteArray in;
        const char *out; // compact text; null when refused
    } cases[] = {
        {"{\"a\":[1],\"a\":.5,\"b\":232.,\"c\":-.25e1}", "{\"a\":0.5,\"b\":232,\"c\":-2.5}"},
        {"{\"a\":[1],\"a\":9007199254740992}", "{\"a\":9007199254740992}"},
        // Qt's values keep no lone surrogate but the one fromJson makes.
        {"{\"n\":{},\"n\":\"Room \\ud83d\"}", "{\"n\":\"Room \xEF\xBF\xBD\"}"},
        {"{\"n\":{},\"n\":\"\\ud83d\\ude00\"}", "{\"n\":\"\xF0\x9F\x98\x80\"}"},
        {QByteArray("{\"a\":[1],\"a\":2}\0{\"b\":2}", 23), nullptr},
        {"{\"a\":[1],\"a\":2} x", nullptr},
        {"{\"a\":[1],\"a\":.}", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        QJsonParseError error{};
        const QJsonDocument document = parseJsonDocument(c.in, &error);
        if (c.out == nullptr) {
            EXPECT_NE(error.error, QJsonParseError::NoError);
            EXPECT_TRUE(document.isNull());
            continue;
        }
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        EXPECT_EQ(document.toJson(QJsonDocument::Compact), QByteArray(c.out));
    }
}

// Keys that hold raw NULs and differ after one: fromJson's own object from
// them finds none of its keys. They read as Qt reads them spelt "\u0000",
// every key is found, and a broken document that holds them is refused.
TEST(JsonText, KeysWithRawNulsAreFound)
{
    const QByteArray cases[] = {
        QByteArray::fromHex("7b22620071223a312c2262000034223a337d"), // {"b\0q":1,"b\0\04":3}
        bytesOf("[{\"a\":[{\"b\0q\":\"x\0y\",\"b\0\0004\":3}]},\"\0\"]"),
        bytesOf("{\"b\0q\":[1],\"b\0\0004\":3,\"b\0q\":2}"),
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        QByteArray escaped = bytes;
        escaped.replace(QByteArray(1, '\0'), "\\u0000");
        QJsonParseError error{};
        const QJsonDocument document = parseJsonDocument(bytes, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        EXPECT_EQ(document, parseJsonDocument(escaped));
        QJsonObject object = document.isObject()
                                 ? document.object()
                                 : document.array().at(0)[QStringLiteral("a")][0].toObject();
        ASSERT_EQ(object.size(), 2);
        EXPECT_EQ(object.value(QString::fromLatin1("b\0\0004", 4)).toInt(), 3);
        EXPECT_TRUE(object.contains(QString::fromLatin1("b\0q", 3)));
    }
    const QByteArray broken = bytesOf("{\"b\0q\":1,\"b\0\0004\":tru}");
    QJsonParseError qtError{};
    QJsonDocument::fromJson(broken, &qtError);
    QJsonParseError ourError{};
    EXPECT_TRUE(parseJsonDocument(broken, &ourError).isNull());
    EXPECT_EQ(ourError.error, qtError.error);
}
