#pragma once

#include "tests/support/skipunlessci.h"

#include <QProcessEnvironment>
#include <QString>

#include <locale.h>

// The C library's locales a test runs under (tr_TR.UTF-8, de_DE.UTF-8,
// ar_EG.UTF-8, ...): compiled once with localedef from the system's locale
// sources (Debian's locales package) into a folder of the build tree, and
// found there through LOCPATH, so no test depends on what the machine has
// generated for its people. A locale that cannot be made is reported, and
// the case that needs it skips (fails under CI).
namespace TestLocales
{
// The LOCPATH folder holding `name` ("tr_TR.UTF-8": language, country and
// the UTF-8 character set), made when missing; empty when it cannot be made,
// with the reason in *why.
QString folderFor(const QString &name, QString *why = nullptr);

// `environment` with LOCPATH set for `name` and `variable` (LANG, LC_ALL,
// LC_NUMERIC, ...) set to it, as a person's session would have it; false
// when the locale cannot be made.
bool addTo(QProcessEnvironment *environment, const QString &variable, const QString &name,
           QString *why = nullptr);
} // namespace TestLocales

// This process's C library in `name` for `category` while it lives (and
// LOCPATH pointing at it), what was set before restored at the end. ok()
// tells whether the locale could be made and set; why() says why not.
class ScopedCLocale
{
public:
    ScopedCLocale(int category, const QString &name);
    ~ScopedCLocale();
    ScopedCLocale(const ScopedCLocale &) = delete;
    ScopedCLocale &operator=(const ScopedCLocale &) = delete;

    bool ok() const { return m_ok; }
    QString why() const { return m_why; }

private:
    int m_category;
    QByteArray m_previous;
    QByteArray m_previousLocpath;
    bool m_hadLocpath = false;
    bool m_ok = false;
    QString m_why;
};

// Makes the locale, or skips the case (fails it under CI) with the reason.
#define KIVRUN_USE_C_LOCALE(variable, category, name)                                              \
    ScopedCLocale variable(category, QStringLiteral(name));                                        \
    if (!variable.ok()) {                                                                          \
        KIVRUN_SKIP_UNLESS_CI(variable.why().toStdString());                                       \
    }
