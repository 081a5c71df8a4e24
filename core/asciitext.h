#pragma once

#include <QString>
#include <QStringView>

#include <string_view>

// Text that machines read (protocol lines and headers, names from a peer,
// file extensions, option values) is compared and case-folded here, byte by
// byte in ASCII: only A-Z and a-z are folded into each other, every other
// byte or character must match exactly. The C library's strcasecmp, tolower
// and isspace follow the process's locale instead, which the person sets: in
// a Turkish one 'I' does not fold to 'i', so "if-range" would not be
// "If-Range". Qt's case-insensitive comparisons fold letters outside ASCII
// too (the Kelvin sign folds to 'k'). Any thread.
namespace AsciiText
{
constexpr char toLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
constexpr char toUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
constexpr bool isAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// Blank, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix);

// The same for Qt text: characters outside ASCII match only themselves.
bool equalsIgnoringCase(QStringView a, QStringView b);
bool endsWithIgnoringCase(QStringView text, QStringView suffix);
// A-Z to a-z; every other character stays as it is.
QString toLower(QStringView text);
} // namespace AsciiText
