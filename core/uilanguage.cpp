/*
 * Maps a Qt locale to a 16-bit Windows language identifier and, separately, installs the interface
 * translations. The mapping looks up the language in one table and then its country in a second,
 * and packs the two numbers found into one value. The user's default is the same mapping applied
 * to the system's first interface language. Translations are layered, with English below the
 * chosen one, so that texts the chosen one lacks still appear in English.
 */
#include "core/uilanguage.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>

namespace
{

// The primary number fills the low ten bits of the identifier, so it must stay below 0x400 or it
// would run into the sub-language.
struct LanguageRow {
    QLocale::Language language;
    quint16 primary;
};

// The sub-language has the upper six bits, so 0x3F is its highest value. Keep the default
// country's row first when adding rows: Spanish starts with Spain (0x03), although Mexico has the
// lower number.
struct CountryRow {
    QLocale::Language language;
    QLocale::Country country;
    quint16 subLanguage;
};

// Primary language identifiers of the languages the client is used in.
const LanguageRow kLanguages[] = {
    {QLocale::Arabic, 0x01},
    {QLocale::Chinese, 0x04},
    {QLocale::Czech, 0x05},
    {QLocale::Danish, 0x06},
    {QLocale::German, 0x07},
    {QLocale::Greek, 0x08},
    {QLocale::English, 0x09},
    {QLocale::Spanish, 0x0A},
    {QLocale::Finnish, 0x0B},
    {QLocale::French, 0x0C},
    {QLocale::Hebrew, 0x0D},
    {QLocale::Hungarian, 0x0E},
    {QLocale::Italian, 0x10},
    {QLocale::Japanese, 0x11},
    {QLocale::Korean, 0x12},
    {QLocale::Dutch, 0x13},
    {QLocale::NorwegianBokmal, 0x14},
    {QLocale::Polish, 0x15},
    {QLocale::Portuguese, 0x16},
    {QLocale::Romanian, 0x18},
    {QLocale::Russian, 0x19},
    {QLocale::Swedish, 0x1D},
    {QLocale::Thai, 0x1E},
    {QLocale::Turkish, 0x1F},
    {QLocale::Ukrainian, 0x22},
    {QLocale::Indonesian, 0x21},
    {QLocale::Vietnamese, 0x2A},
    {QLocale::Malay, 0x3E},
};

// Sub-languages by country; a language's first row is its default.
const CountryRow kCountries[] = {
    {QLocale::Arabic, QLocale::SaudiArabia, 0x01},
    {QLocale::Arabic, QLocale::Egypt, 0x03},
    {QLocale::Arabic, QLocale::UnitedArabEmirates, 0x0E},
    {QLocale::Chinese, QLocale::Taiwan, 0x01},
    {QLocale::Chinese, QLocale::China, 0x02},
    {QLocale::Chinese, QLocale::HongKong, 0x03},
    {QLocale::Chinese, QLocale::Singapore, 0x04},
    {QLocale::Chinese, QLocale::Macau, 0x05},
    {QLocale::German, QLocale::Germany, 0x01},
    {QLocale::German, QLocale::Switzerland, 0x02},
    {QLocale::German, QLocale::Austria, 0x03},
    {QLocale::German, QLocale::Luxembourg, 0x04},
    {QLocale::German, QLocale::Liechtenstein, 0x05},
    {QLocale::English, QLocale::UnitedStates, 0x01},
    {QLocale::English, QLocale::UnitedKingdom, 0x02},
    {QLocale::English, QLocale::Australia, 0x03},
    {QLocale::English, QLocale::Canada, 0x04},
    {QLocale::English, QLocale::NewZealand, 0x05},
    {QLocale::English, QLocale::Ireland, 0x06},
    {QLocale::English, QLocale::SouthAfrica, 0x07},
    {QLocale::English, QLocale::India, 0x10},
    {QLocale::English, QLocale::Singapore, 0x12},
    {QLocale::Spanish, QLocale::Spain, 0x03},
    {QLocale::Spanish, QLocale::Mexico, 0x02},
    {QLocale::Spanish, QLocale::Argentina, 0x0B},
    {QLocale::Spanish, QLocale::Colombia, 0x09},
    {QLocale::Spanish, QLocale::Chile, 0x0D},
    {QLocale::French, QLocale::France, 0x01},
    {QLocale::French, QLocale::Belgium, 0x02},
    {QLocale::French, QLocale::Canada, 0x03},
    {QLocale::French, QLocale::Switzerland, 0x04},
    {QLocale::French, QLocale::Luxembourg, 0x05},
    {QLocale::French, QLocale::Monaco, 0x06},
    {QLocale::Italian, QLocale::Italy, 0x01},
    {QLocale::Italian, QLocale::Switzerland, 0x02},
    {QLocale::Dutch, QLocale::Netherlands, 0x01},
    {QLocale::Dutch, QLocale::Belgium, 0x02},
    {QLocale::Portuguese, QLocale::Brazil, 0x01},
    {QLocale::Portuguese, QLocale::Portugal, 0x02},
    {QLocale::Russian, QLocale::Russia, 0x01},
    {QLocale::Russian, QLocale::Moldova, 0x02},
    {QLocale::Swedish, QLocale::Sweden, 0x01},
    {QLocale::Swedish, QLocale::Finland, 0x02},
    {QLocale::Malay, QLocale::Malaysia, 0x01},
    {QLocale::Malay, QLocale::Brunei, 0x02},
};

// The answer for a language that kLanguages does not list; it equals languageId(0x09, 0x01).
constexpr quint16 kEnglishUnitedStates = 0x0409;

// Swiss German, for example, has primary 0x07 and sub-language 0x02: 0x02 << 10 is 0x0800, and
// with 0x07 that makes 0x0807.
quint16 languageId(quint16 primary, quint16 subLanguage)
{
    return quint16((subLanguage << 10) | primary);
}

} // namespace

// An exact match of language and country wins; without one, the result depends on whether the
// locale names a country and whether the language has rows in kCountries.
quint16 windowsLanguageIdFor(const QLocale &locale)
{
    const LanguageRow *language = nullptr;
    for (const LanguageRow &row : kLanguages) {
        if (row.language == locale.language()) {
            language = &row;
            break;
        }
    }
    if (!language) {
        return kEnglishUnitedStates;
    }
    const CountryRow *fallback = nullptr;
    for (const CountryRow &row : kCountries) {
        if (row.language != language->language) {
            continue;
        }
        // Remembers the language's first row while the search for the exact country goes on.
        if (!fallback) {
            fallback = &row;
        }
        if (row.country == locale.country()) {
            return languageId(language->primary, row.subLanguage);
        }
    }
    // No country named: the first row decides, so Spanish gives 0x0C0A (0x03 << 10 with 0x0A).
    if (locale.country() == QLocale::AnyCountry) {
        return languageId(language->primary, fallback ? fallback->subLanguage : 0x01);
    }
    // Danish has no rows in kCountries, so it gives 0x0406 whichever country the locale names.
    if (!fallback) {
        return languageId(language->primary, 0x01); // languages of a single country
    }
    // The language has rows but none for this country: the sub-language stays 0 and only the
    // language is told, so German in Belgium gives 0x0007.
    return languageId(language->primary, 0x00);
}

quint16 userDefaultUiLanguage()
{
    // The interface languages come in order of preference and can differ from the locale used for
    // numbers and dates, which serves only when the list is empty.
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty()) {
        return windowsLanguageIdFor(QLocale::system());
    }
    return windowsLanguageIdFor(QLocale(languages.first()));
}

// The result tells whether the requested resource was loaded; on false, English may still be in
// place. The owner becomes the parent of each installed translator and must outlive its use, as
// installTranslator() does not take ownership.
bool installUiTranslation(const QString &resource, QObject *owner)
{
    // The application asks the last installed translator first.
    const QString english = QString::fromLatin1(kEnglishTranslation);
    auto *base = new QTranslator(owner);
    const bool hasEnglish = base->load(english);
    if (hasEnglish) {
        QCoreApplication::installTranslator(base);
    } else {
        // A translator that loaded nothing is deleted now instead of staying with the owner.
        delete base;
    }
    // English was asked for and has just been tried, so loading it a second time would add
    // nothing.
    if (resource == english) {
        return hasEnglish;
    }
    auto *chosen = new QTranslator(owner);
    if (chosen->load(resource)) {
        QCoreApplication::installTranslator(chosen);
        return true;
    }
    delete chosen;
    return false;
}
