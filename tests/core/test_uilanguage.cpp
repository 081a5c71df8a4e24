/*
 * Checks the mapping from Qt locales to Windows language ids, one table row at a time.
 */
#include "core/uilanguage.h"

#include <gtest/gtest.h>

TEST(UiLanguageTest, LocalesMapToWindowsLanguageIds)
{
    // The low ten bits hold the language and the bits above them the sub-language: fr_BE is 2 *
    // 0x400 + 0x0C = 0x080C. A neutral id has sub-language 0, as in 0x000C.
    struct Case {
        const char *locale;
        quint16 expected;
    } cases[] = {
        {"ru_RU", 0x0419}, {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C},
        {"fr_CH", 0x100C}, {"fr_LU", 0x140C}, {"it_IT", 0x0410}, {"it_CH", 0x0810},
        {"en_US", 0x0409}, {"en_GB", 0x0809}, {"de_DE", 0x0407}, {"zh_CN", 0x0804},
        {"zh_TW", 0x0404}, {"ja_JP", 0x0411}, {"ko_KR", 0x0412}, {"pt_BR", 0x0416},
        {"es_ES", 0x0C0A}, {"pl_PL", 0x0415}, {"vi_VN", 0x042A}, {"id_ID", 0x0421},
        {"fr", 0x040C},    // no country: the default sub-language
        {"fr_SN", 0x000C}, // a country without its own id: neutral, not France
        {"ru_UA", 0x0019}, {"C", 0x0409},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(windowsLanguageIdFor(QLocale(QString::fromLatin1(c.locale))), c.expected);
    }
}
