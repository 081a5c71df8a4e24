#pragma once

#include <QString>

#include <iosfwd>

class QStringList;
class QVariant;

// How a failed comparison of Qt text reads: the text itself, quoted, not
// the object's bytes. Every test program's sources see this (the test
// support library has its compilers include it), so each prints a QString,
// a list of them and a QVariant the same way.
void PrintTo(const QString &text, std::ostream *out);
// { "a", "b" }, as gtest prints a container of strings.
void PrintTo(const QStringList &list, std::ostream *out);
// Its type and value as Qt's debug stream gives them: QVariant(int, 3).
void PrintTo(const QVariant &value, std::ostream *out);
