#include "settings/shortcututils.h"

#include "core/loghub.h"

#include <QMutex>
#include <QMutexLocker>

namespace
{
QMutex s_mutex;
ShortcutTarget s_last;
int s_count = 0;
} // namespace

namespace ShortcutUtils
{

bool createShortcutWithInfor(const ShortcutTarget &target, bool fromLaunchRequest)
{
    LOG_INFO() << "desktop shortcut not written (not supported yet):" << target.name << target.ip
               << "mode" << target.launchMode << "launch request" << fromLaunchRequest << "password"
               << (target.password.isEmpty() ? "none" : "***");
    QMutexLocker lock(&s_mutex);
    s_last = target;
    ++s_count;
    return false;
}

ShortcutTarget lastRequest()
{
    QMutexLocker lock(&s_mutex);
    return s_last;
}

int requestCount()
{
    QMutexLocker lock(&s_mutex);
    return s_count;
}

void resetRequests()
{
    QMutexLocker lock(&s_mutex);
    s_last = ShortcutTarget{};
    s_count = 0;
}

} // namespace ShortcutUtils
