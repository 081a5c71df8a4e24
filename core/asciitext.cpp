/*
 * Compares and folds text by ASCII case rules, for byte strings and Qt text alike. The prefix and
 * suffix tests cut a slice as long as the affix and leave the comparison to equalsIgnoringCase(),
 * which folds both sides one character at a time.
 */
#include "core/asciitext.h"

namespace
{
QChar lowerChar(QChar c)
{
    const char16_t u = c.unicode();
    // 'Q' is 81, so 81 - 65 + 97 = 113, which is 'q'.
    return u >= u'A' && u <= u'Z' ? QChar(char16_t(u - u'A' + u'a')) : c;
}
} // namespace

namespace AsciiText
{

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (toLower(a[i]) != toLower(b[i])) {
            return false;
        }
    }
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    // The length test must come first: with a longer suffix the unsigned subtraction would wrap
    // round and substr() would throw.
    return text.size() >= suffix.size() &&
           equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

bool equalsIgnoringCase(QStringView a, QStringView b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lowerChar(a[i]) != lowerChar(b[i])) {
            return false;
        }
    }
    return true;
}

bool endsWithIgnoringCase(QStringView text, QStringView suffix)
{
    return text.size() >= suffix.size() &&
           equalsIgnoringCase(text.mid(text.size() - suffix.size()), suffix);
}

QString toLower(QStringView text)
{
    QString lower = text.toString();
    for (QChar &c : lower) {
        c = lowerChar(c);
    }
    return lower;
}

} // namespace AsciiText
