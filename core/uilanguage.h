#pragma once

#include <QLocale>
#include <QString>

class QObject;

// The Windows language identifier (LANGID: sub-language << 10 | primary
// language) of a locale, as the user's interface language is reported there.
// A language without a known country takes its default sub-language; a known
// language in a country without its own identifier takes the neutral form
// (sub-language 0); an unknown language, or the "C" locale, is English (US).
quint16 windowsLanguageIdFor(const QLocale &locale);

// The user's interface language: the first of the system's UI languages.
quint16 userDefaultUiLanguage();

// The English catalogue, installed beneath every other one.
constexpr const char kEnglishTranslation[] = ":/lang/en.qm";

// Installs the English catalogue and, above it, the catalogue at `resource`,
// so that a key the chosen language lacks shows its English text rather than
// the raw key. The translators are children of `owner` (deleting one removes
// it from the application). False when `resource` does not load; English is
// installed all the same when it loads.
bool installUiTranslation(const QString &resource, QObject *owner);
