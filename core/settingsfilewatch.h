#pragma once

#include <QByteArray>
#include <QString>

// Whether a settings file changed since its reader last parsed it, for a
// reader that wants the same values at every pass of a loop (the video
// worker at every frame, the session every 20 ms). changed() reads the
// file's bytes each time (a regular file only, as the screen reads it) and
// is true at the first call and whenever they differ from the bytes of the
// last call that was true; the reader parses the file (SettingsFiles) only
// then. An unchanged file costs one small read instead of a parse for every
// value, and a change, from this process or another, is seen at the next
// call.
//
// Thread: one at a time.
class SettingsFileWatch
{
public:
    explicit SettingsFileWatch(QString path) : m_path(std::move(path)) {}
    bool changed();

private:
    QString m_path;
    bool m_seen = false;
    int m_read = -1;    // how the file was read last (SettingsFileScreen::FileRead)
    QByteArray m_bytes; // what it held then
};
