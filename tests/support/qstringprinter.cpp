#include "tests/support/qstringprinter.h"

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const QString &text, std::ostream *out)
{
    if (text.isNull()) {
        *out << "null QString";
        return;
    }
    // As gtest prints a std::string: quoted, with control characters escaped.
    *out << ::testing::PrintToString(text.toStdString());
}
