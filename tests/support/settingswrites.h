#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <utility>
#include <vector>

// Counts the writes of files that are saved by replacing them (the settings
// files): a new inode or modification time is a write. Two writes within one
// poll count once, which a write a message still far exceeds.
class SettingsWrites
{
public:
    explicit SettingsWrites(std::vector<QString> paths) : m_paths(std::move(paths)) { poll(); }
    void poll()
    {
        for (size_t i = 0; i < m_paths.size(); ++i) {
            struct stat info {
            };
            const QByteArray path = QFile::encodeName(m_paths[i]);
            const bool there = ::stat(path.constData(), &info) == 0;
            const QByteArray stamp =
                there ? QByteArray::number(qulonglong(info.st_ino)) + ':' +
                            QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.' +
                            QByteArray::number(qlonglong(info.st_mtim.tv_nsec))
                      : QByteArray();
            if (i < m_stamps.size() && m_stamps[i] != stamp) {
                ++m_writes;
            }
            if (i >= m_stamps.size()) {
                m_stamps.push_back(stamp);
            } else {
                m_stamps[i] = stamp;
            }
        }
    }
    int writes() const { return m_writes; }

private:
    std::vector<QString> m_paths;
    std::vector<QByteArray> m_stamps;
    int m_writes = 0;
};
