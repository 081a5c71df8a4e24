#include "core/settingsfilewatch.h"

#include "core/settingsfilescreen.h"

bool SettingsFileWatch::changed()
{
    QByteArray bytes;
    const int read = int(SettingsFileScreen::readRegularFile(m_path, &bytes));
    if (m_seen && read == m_read && bytes == m_bytes) {
        return false;
    }
    // The bytes of before the reader's parse: a write that comes in between
    // differs from them, so the next call is true again.
    m_seen = true;
    m_read = read;
    m_bytes = bytes;
    return true;
}
