// The English catalogue gives every key-style text of the main window, its
// menus and its dialogs a readable text: without an entry the key itself
// would show.

#include <QTranslator>

#include <gtest/gtest.h>

// Asks the translator directly, without installing it on an application, so the result depends
// only on the catalogue's contents and not on the language the program would pick.
TEST(EnglishCatalogue, KeyStyleTextsAreTranslated)
{
    QTranslator translator;
    // Stops the test here on failure: with no catalogue loaded, every lookup below would come back
    // empty and bury the real cause.
    ASSERT_TRUE(translator.load(QStringLiteral(":/lang/en.qm")));
    // Each pair is a translation context and its source text. A lookup matches both exactly, so
    // case, spelling and spaces belong to the key, down to the trailing space in "copy right ".
    const std::pair<const char *, const char *> keys[] = {
        {"OvelaClientMain", "receiver_not_support_tip"},
        {"OvelaClientMain", "quanxian"},
        {"OvelaClientMain", "device_name"},
        {"OvelaClientMain", "shortCut"},
        {"OvelaClientMain", "about"},
        {"OvelaClientMain", "GetLog"},
        {"OvelaClientMain", "open"},
        {"OvelaClientMain", "exit"},
        {"OvelaClientMain", "str_virtual_sound"},
        {"OvelaClientMain", "str_touch_back"},
        {"OvelaClientMain", "str_language"},
        {"OvelaClientMain", "str_system_default"},
        {"OvelaClientMain", "str_language_chinese"},
        {"OvelaClientMain", "str_language_english"},
        {"OvelaClientMain", "str_language_traditional_chinese"},
        {"OvelaClientMain", "str_language_russian"},
        {"OvelaClientMain", "str_language_japanese"},
        {"OvelaClientMain", "str_language_vietnamese"},
        {"OvelaClientMain", "str_language_polish"},
        {"OvelaClientMain", "str_language_portuguese"},
        {"OvelaClientMain", "str_language_french"},
        {"OvelaClientMain", "str_language_spanish"},
        {"OvelaClientMain", "str_language_indonesian"},
        {"OvelaClientMain", "str_language_korean"},
        {"OvelaClientMain", "str_loading_receiver_log"},
        {"OvelaClientMain", "Encode"},
        {"OvelaClientMain", "software Encode"},
        {"OvelaClientMain", "hardware Encode"},
        {"OvelaClientMain", "openfile"},
        {"OvelaClientMain", "request cast"},
        {"OvelaClientMain", "request mirror"},
        {"DialogChangeName", "name show server"},
        {"DialogPublic", "Accpet"},
        {"DialogAbout", "update"},
        {"DialogAbout", "policy"},
        {"DialogAbout", "protocol"},
        {"DialogAbout", "Ver:%1"},
        {"DialogAbout", "copy right "},
    };
    for (const auto &key : keys) {
        // The checks below don't end the loop, so one run reports every bad entry; the trace tells
        // which pair each failure belongs to.
        SCOPED_TRACE(std::string(key.first) + " / " + key.second);
        const QString text = translator.translate(key.first, key.second);
        // A missing entry yields a null string, which counts as empty here; trimming also rejects
        // a translation made only of blanks.
        EXPECT_FALSE(text.trimmed().isEmpty());
        // Catches an entry that merely repeats its key. The comparison is case-sensitive: for
        // "about", the text "About" passes and "about" fails.
        EXPECT_NE(text, QLatin1String(key.second));
    }
    // The version line keeps its place holder.
    EXPECT_TRUE(translator.translate("DialogAbout", "Ver:%1").contains(QLatin1String("%1")));
}

// Windows that a screen reader announces by their title read as what they
// are, not as the form's placeholder.
TEST(EnglishCatalogue, WindowTitlesAreRealNames)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/lang/en.qm")));
    // The context decides the result: "Dialog" must give "Device Name" under DialogChangeName but
    // "About" under DialogAbout.
    const struct {
        const char *context;
        const char *placeholder;
        const char *name;
    } windows[] = {
        {"DialogChangeName", "Dialog", "Device Name"},
        {"DialogAbout", "Dialog", "About"},
        {"SettingsMenuWidget", "Form", "Settings"},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.context);
        // Exact equality also covers a missing entry, since its null string differs from any of
        // these names.
        EXPECT_EQ(translator.translate(w.context, w.placeholder), QLatin1String(w.name));
    }
}
