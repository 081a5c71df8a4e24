#include "core/jsontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace
{

// Qt refuses documents nested deeper than this; so do we.
constexpr std::size_t kNestingLimit = 1024;

using Json = nlohmann::json;

// Builds Qt values straight from the parser's events, so that no second tree
// is made. Members of an object are collected first and put into the
// QJsonObject once the object ends, sorted: the last of equal keys wins, and
// the object is filled in key order (QJsonObject::insert into the middle of a
// large object would shift its members every time).
class QtJsonBuilder : public nlohmann::json_sax<Json>
{
public:
    bool null() override { return add(QJsonValue(QJsonValue::Null)); }
    bool boolean(bool value) override { return add(QJsonValue(value)); }
    bool number_integer(number_integer_t value) override { return add(QJsonValue(qint64(value))); }
    bool number_unsigned(number_unsigned_t value) override
    {
        // Beyond qint64 Qt reads the number as a double, and so do we.
        if (value > number_unsigned_t(std::numeric_limits<qint64>::max())) {
            return add(QJsonValue(double(value)));
        }
        return add(QJsonValue(qint64(value)));
    }
    bool number_float(number_float_t, const string_t &text) override
    {
        // Qt's own conversion of the literal: it refuses an underflow to zero
        // as it refuses an overflow.
        bool ok = false;
        const double value = QByteArray::fromStdString(text).toDouble(&ok);
        if (!ok || !qIsFinite(value)) {
            return fail(QJsonParseError::IllegalNumber);
        }
        return add(QJsonValue(value));
    }
    bool string(string_t &text) override { return add(QJsonValue(toQString(text))); }
    bool binary(binary_t &) override { return fail(QJsonParseError::IllegalValue); }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t &text) override
    {
        m_frames.back().key = toQString(text);
        return true;
    }
    bool end_object() override
    {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        auto &members = frame.members;
        std::stable_sort(members.begin(), members.end(),
                         [](const Member &a, const Member &b) { return a.first < b.first; });
        QJsonObject object;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i + 1 < members.size() && members[i + 1].first == members[i].first) {
                m_sawDuplicate = true;
                continue; // a later duplicate replaces this one
            }
            object.insert(members[i].first, members[i].second);
        }
        return close(QJsonValue(object));
    }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override
    {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        return close(QJsonValue(frame.array));
    }
    bool parse_error(std::size_t position, const std::string &,
                     const nlohmann::detail::exception &) override
    {
        if (m_error == QJsonParseError::NoError) {
            m_error = QJsonParseError::IllegalValue;
        }
        m_offset = position > 0 ? int(std::min<std::size_t>(position - 1, INT_MAX)) : 0;
        return false;
    }

    QJsonDocument document() const { return m_document; }
    QJsonParseError::ParseError error() const { return m_error; }
    int offset() const { return m_offset; }
    bool sawDuplicate() const { return m_sawDuplicate; }

private:
    using Member = std::pair<QString, QJsonValue>;
    struct Frame {
        bool isObject = false;
        QString key;
        std::vector<Member> members;
        QJsonArray array;
    };

    static QString toQString(const string_t &text)
    {
        // The parser has checked the UTF-8 already.
        return QString::fromUtf8(text.data(), int(text.size()));
    }

    bool fail(QJsonParseError::ParseError error)
    {
        m_error = error;
        return false;
    }

    bool open(bool isObject)
    {
        if (m_frames.size() >= kNestingLimit) {
            return fail(QJsonParseError::DeepNesting);
        }
        Frame frame;
        frame.isObject = isObject;
        m_frames.push_back(std::move(frame));
        return true;
    }

    bool add(const QJsonValue &value)
    {
        if (m_frames.empty()) {
            // Qt takes only an object or an array as a whole document.
            return fail(QJsonParseError::IllegalValue);
        }
        Frame &frame = m_frames.back();
        if (frame.isObject) {
            frame.members.emplace_back(frame.key, value);
        } else {
            frame.array.append(value);
        }
        return true;
    }

    bool close(const QJsonValue &value)
    {
        if (!m_frames.empty()) {
            return add(value);
        }
        m_document =
            value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
        return true;
    }

    std::vector<Frame> m_frames;
    QJsonDocument m_document;
    QJsonParseError::ParseError m_error = QJsonParseError::NoError;
    int m_offset = 0;
    bool m_sawDuplicate = false;
};

// Qt's parser takes some things that standard JSON does not: inside
// strings, a raw control character (U+0000 to U+001F), a backslash before a
// character that has no escape meaning, which stands for that character, and
// a lone surrogate escape; outside them, a number without digits before or
// after its point (".5", "232."). These are rewritten into standard JSON
// that reads as Qt reads it (a lone surrogate as U+FFFD, where Qt keeps the
// lone code unit). Everything else is left as it is; nothing is copied when
// there is nothing to rewrite. A NUL outside strings, which Qt never takes,
// is noted, and so are raw NULs inside strings: Qt takes those as U+0000,
// but an object whose keys hold them comes out of fromJson with its keys out
// of order, so that no lookup finds them; spelt "\u0000" they read right.
class QtTextQuirks
{
public:
    explicit QtTextQuirks(const QByteArray &bytes) : m_bytes(bytes) { rewrite(); }

    const QByteArray &text() const { return m_rewritten ? m_text : m_bytes; }
    // Where the first NUL outside strings is in the original bytes, or -1.
    int nulOffset() const { return m_nulOffset; }
    // The original bytes with every raw NUL inside a string spelt "\u0000",
    // for Qt's own parser; the bytes themselves when there is none.
    QByteArray withStringNulsEscaped() const
    {
        if (m_stringNuls.empty()) {
            return m_bytes;
        }
        QByteArray text;
        text.reserve(m_bytes.size() + 5 * int(m_stringNuls.size()));
        int copied = 0;
        for (const int at : m_stringNuls) {
            text.append(m_bytes.constData() + copied, at - copied);
            text.append("\\u0000");
            copied = at + 1;
        }
        text.append(m_bytes.constData() + copied, m_bytes.size() - copied);
        return text;
    }
    // An offset into withStringNulsEscaped() as an offset into the original
    // bytes.
    int offsetBeforeNulEscapes(int offset) const
    {
        int shift = 0;
        for (const int at : m_stringNuls) {
            if (at + shift >= offset) {
                break;
            }
            if (at + shift + 6 > offset) {
                return at; // inside the escape
            }
            shift += 5;
        }
        return offset - shift;
    }
    // An offset into text() as an offset into the original bytes: one
    // inside a rewritten piece is where that piece began, so that an offset
    // never lies past the original text (a rewrite can make the text
    // longer, "\u0000" for one NUL byte).
    int originalOffset(int offset) const
    {
        const Mark *last = nullptr;
        for (const Mark &mark : m_marks) {
            if (mark.textStart > offset) {
                break;
            }
            last = &mark;
        }
        int original = offset;
        if (last) {
            original = offset < last->textEnd ? last->originalStart
                                              : last->originalEnd + (offset - last->textEnd);
        }
        return qBound(0, original, m_bytes.size());
    }

private:
    static bool isEscapeLetter(char c)
    {
        return c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' ||
               c == 't' || c == 'u';
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // The code unit of a "\uXXXX" escape at `at`, or -1.
    int escapedUnit(int at) const
    {
        if (at + 6 > m_bytes.size() || m_bytes.at(at) != '\\' || m_bytes.at(at + 1) != 'u') {
            return -1;
        }
        int unit = 0;
        for (int i = at + 2; i < at + 6; ++i) {
            const char c = m_bytes.at(i);
            const int digit = isDigit(c)               ? c - '0'
                              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                       : -1;
            if (digit < 0) {
                return -1;
            }
            unit = unit * 16 + digit;
        }
        return unit;
    }

    // At a "\u" escape inside a string: rewrites a lone surrogate. Returns
    // where the escape (or the pair) ends.
    int surrogate(int at, int *copied)
    {
        const int unit = escapedUnit(at);
        if (unit < 0xD800 || unit > 0xDFFF) {
            return at + 2;
        }
        if (unit < 0xDC00) {
            const int low = escapedUnit(at + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                return at + 12; // a pair: standard JSON
            }
        }
        replace(at, 6, QByteArrayLiteral("\\ufffd"), copied);
        return at + 6;
    }

    // At the first byte of a number outside strings: gives a point without
    // digits on one side the zero that standard JSON wants there. Returns
    // where the number ends.
    int number(int at, int *copied)
    {
        const int size = m_bytes.size();
        int i = at;
        if (i < size && m_bytes.at(i) == '-') {
            ++i;
        }
        const int integerStart = i;
        while (i < size && isDigit(m_bytes.at(i))) {
            ++i;
        }
        const bool integerDigits = i > integerStart;
        if (i >= size || m_bytes.at(i) != '.') {
            return i;
        }
        const int point = i++;
        const int fractionStart = i;
        while (i < size && isDigit(m_bytes.at(i))) {
            ++i;
        }
        const bool fractionDigits = i > fractionStart;
        if (integerDigits != fractionDigits) {
            replace(integerDigits ? point + 1 : point, 0, QByteArrayLiteral("0"), copied);
        }
        return i;
    }

    void rewrite()
    {
        const int size = m_bytes.size();
        bool inString = false;
        int copied = 0; // bytes of m_bytes already in m_text
        for (int i = 0; i < size; ++i) {
            const char c = m_bytes.at(i);
            if (!inString) {
                inString = c == '"';
                if (c == '\0' && m_nulOffset < 0) {
                    m_nulOffset = i;
                } else if (c == '-' || c == '.' || isDigit(c)) {
                    i = number(i, &copied) - 1;
                }
                continue;
            }
            if (c == '"') {
                inString = false;
            } else if (uchar(c) < 0x20) {
                if (c == '\0') {
                    m_stringNuls.push_back(i);
                }
                replace(i, 1, escaped(uchar(c)), &copied);
            } else if (c == '\\' && i + 1 < size) {
                const char next = m_bytes.at(i + 1);
                if (next == 'u') {
                    i = surrogate(i, &copied) - 1;
                } else if (!isEscapeLetter(next)) {
                    // Qt takes the byte itself as the character U+00XX.
                    const uchar byte = uchar(next);
                    const bool plain = byte >= 0x20 && byte < 0x80;
                    replace(i, 2, plain ? QByteArray(1, next) : escaped(byte), &copied);
                    ++i;
                } else {
                    ++i;
                }
            }
        }
        if (m_rewritten) {
            m_text.append(m_bytes.constData() + copied, size - copied);
        }
    }

    static QByteArray escaped(uchar byte)
    {
        static const char hex[] = "0123456789abcdef";
        QByteArray text("\\u00");
        text.append(hex[byte >> 4]);
        text.append(hex[byte & 15]);
        return text;
    }

    void replace(int at, int length, const QByteArray &with, int *copied)
    {
        m_rewritten = true;
        m_text.append(m_bytes.constData() + *copied, at - *copied);
        const int textStart = m_text.size();
        m_text.append(with);
        *copied = at + length;
        m_marks.push_back({textStart, m_text.size(), at, at + length});
    }

    const QByteArray &m_bytes;
    QByteArray m_text;
    bool m_rewritten = false;
    int m_nulOffset = -1;
    std::vector<int> m_stringNuls;
    // Each rewritten piece: where it lies in text() and where the bytes it
    // replaced lay in the original, in order.
    struct Mark {
        int textStart;
        int textEnd;
        int originalStart;
        int originalEnd;
    };
    std::vector<Mark> m_marks;
};

} // namespace

QJsonDocument parseJsonDocument(const QByteArray &bytes, QJsonParseError *error)
{
    const QtTextQuirks quirks(bytes);
    const QByteArray &text = quirks.text();
    QtJsonBuilder builder;
    const char *begin = text.constData();
    // The parser takes a NUL for the end of its input; Qt refuses it.
    const bool parsed =
        quirks.nulOffset() < 0 && Json::sax_parse(begin, begin + text.size(), &builder);
    const bool ok = parsed && builder.error() == QJsonParseError::NoError;
    if (ok && !builder.sawDuplicate()) {
        // Without a repeated key Qt's own reading is safe, and it is the
        // reading wanted: every string, number and refusal exactly as Qt's.
        QJsonParseError qtError{};
        const QJsonDocument document =
            QJsonDocument::fromJson(quirks.withStringNulsEscaped(), &qtError);
        if (error) {
            *error = qtError;
            error->offset = quirks.offsetBeforeNulEscapes(qtError.offset);
        }
        return document;
    }
    if (error) {
        error->error = ok ? QJsonParseError::NoError : builder.error();
        error->offset = ok ? 0 : quirks.originalOffset(builder.offset());
        if (!ok && quirks.nulOffset() >= 0) {
            error->error = QJsonParseError::GarbageAtEnd;
            error->offset = quirks.nulOffset();
        } else if (!ok && error->error == QJsonParseError::NoError) {
            error->error = QJsonParseError::IllegalValue;
        }
    }
    return ok ? builder.document() : QJsonDocument();
}
