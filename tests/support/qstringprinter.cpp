/*
 * Overloads that gtest finds when it prints Qt values, each writing readable text to the stream.
 */
#include "tests/support/qstringprinter.h"

#include <QDebug>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const QString &text, std::ostream *out)
{
    // A null and an empty text would both convert to an empty std::string and print alike.
    if (text.isNull()) {
        *out << "null QString";
        return;
    }
    // As gtest prints a std::string: quoted, with control characters escaped.
    *out << ::testing::PrintToString(text.toStdString());
}

void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '{';
    for (int i = 0; i < list.size(); ++i) {
        *out << (i == 0 ? " " : ", ");
        PrintTo(list.at(i), out);
    }
    *out << (list.isEmpty() ? "}" : " }");
}

void PrintTo(const QVariant &value, std::ostream *out)
{
    QString text;
    // The temporary QDebug ends with this statement, so text is complete below.
    QDebug(&text).nospace() << value;
    *out << text.toStdString();
}
