#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Whether a settings file changed since its reader last parsed it, for a
// reader that wants the same values at every pass of a loop (the video
// worker at every frame, the session every 20 ms). changed() is true at the
// first call and whenever the file's bytes differ from those of the last
// call that was true; the reader parses the file (SettingsFiles) only then.
//
// A pass looks at the file's status (device, inode, size, change and
// modification times) and opens the file only when that differs, or while
// the file was written too recently for its times to tell a later write
// apart (a rewrite of the same size within the clock's granularity keeps
// them). A settled, unchanged file is never opened; a rewrite by rename (a
// new inode) or in place is seen at the next call.
//
// Thread: one at a time.
class SettingsFileWatch
{
public:
    explicit SettingsFileWatch(QString path) : m_path(std::move(path)) {}
    bool changed();

private:
    struct Status {
        bool exists = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t mode = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        bool operator==(const Status &other) const;
    };
    static Status statusOf(const QString &path);

    QString m_path;
    bool m_seen = false;
    bool m_settled = false; // the last look's times tell any later write apart
    Status m_status;        // the file's status at the last read
    int m_read = -1;        // how the file was read last (SettingsFileScreen::FileRead)
    QByteArray m_bytes;     // what it held then
};
