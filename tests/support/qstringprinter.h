#pragma once

#include <QString>

#include <iosfwd>

// How a failed comparison of Qt text reads: the text itself, quoted, not
// the object's bytes. Every test program's sources see this (the test
// support library has its compilers include it), so each prints a QString
// the same way.
void PrintTo(const QString &text, std::ostream *out);
