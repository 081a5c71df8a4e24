#pragma once

#include <QLocale>

// The Windows language identifier (LANGID: sub-language << 10 | primary
// language) of a locale, as the user's interface language is reported there.
// A language without a known country takes its default sub-language; a known
// language in a country without its own identifier takes the neutral form
// (sub-language 0); an unknown language, or the "C" locale, is English (US).
quint16 windowsLanguageIdFor(const QLocale &locale);

// The user's interface language: the first of the system's UI languages.
quint16 userDefaultUiLanguage();
