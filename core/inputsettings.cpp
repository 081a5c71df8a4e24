#include "core/inputsettings.h"

#include "core/settingsfiles.h"

std::atomic<bool> gTouchAble{true};

namespace InputSettings
{

bool isTouchBackEnabled()
{
    return SettingsFiles::readSetting(QStringLiteral("touch_back_enable"), QStringLiteral("1"))
               .toInt() != 0;
}

void loadTouchAble()
{
    gTouchAble.store(isTouchBackEnabled());
}

} // namespace InputSettings
