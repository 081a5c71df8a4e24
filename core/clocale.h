#pragma once

#include <QDateTime>
#include <QString>

#include <locale.h>

// What machines read is written and read in the C locale; what people read
// follows theirs. Qt 5 writes a QDateTime's format in the system locale (its
// digits: Arabic-Indic under ar_EG), and the C library reads and writes
// numbers in the process's LC_NUMERIC (a decimal comma under de_DE), which
// QApplication takes from the person's environment.
namespace CLocale
{
// `time` by `format` in ASCII digits and English names, for log lines and
// file names. Any thread.
QString dateTime(const QDateTime &time, const QString &format);

// While it lives, this thread's C library reads and writes numbers as the C
// locale does (uselocale: no other thread is touched), for a library that
// parses its options with strtod or atof. Not copyable; scopes nest.
class NumericScope
{
public:
    NumericScope();
    ~NumericScope();
    NumericScope(const NumericScope &) = delete;
    NumericScope &operator=(const NumericScope &) = delete;

private:
    locale_t m_c = locale_t(0);
    locale_t m_previous = locale_t(0);
};
} // namespace CLocale
