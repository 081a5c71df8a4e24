/*
 * Reads and writes the touch-back setting through SettingsFiles. setTouchBackEnable() changes the
 * stored value alone; gTouchAble keeps its old one until loadTouchAble() copies it over.
 */
#include "core/inputsettings.h"

#include "core/settingsfiles.h"

std::atomic<bool> gTouchAble{true};

namespace InputSettings
{

int getTouchBackEnable()
{
    return SettingsFiles::readSetting(QStringLiteral("touch_back_enable"), QStringLiteral("1"))
        .toInt();
}

void setTouchBackEnable(int value)
{
    SettingsFiles::writeSetting(QStringLiteral("touch_back_enable"), value);
}

bool isTouchBackEnabled()
{
    return getTouchBackEnable() != 0;
}

void loadTouchAble()
{
    gTouchAble.store(isTouchBackEnabled());
}

} // namespace InputSettings
