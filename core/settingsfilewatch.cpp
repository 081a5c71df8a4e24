#include "core/settingsfilewatch.h"

#include "core/settingsfilescreen.h"

#include <QFile>

#include <ctime>

#include <sys/stat.h>

namespace
{

// A write this long before a look is told apart from any later one by the
// file's times, on any file system a home folder is on (FAT keeps 2 s).
constexpr std::int64_t kSettledNs = 2'500'000'000;

std::int64_t nanoseconds(const timespec &time)
{
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

bool SettingsFileWatch::Status::operator==(const Status &other) const
{
    return exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && mode == other.mode && modifiedNs == other.modifiedNs &&
           changedNs == other.changedNs;
}

SettingsFileWatch::Status SettingsFileWatch::statusOf(const QString &path)
{
    Status status;
    struct stat info {
    };
    // stat follows a link as the read does: a link moved to another file is
    // another inode.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return status;
    }
    status.exists = true;
    status.device = std::uint64_t(info.st_dev);
    status.inode = std::uint64_t(info.st_ino);
    status.size = std::int64_t(info.st_size);
    status.mode = std::int64_t(info.st_mode);
    status.modifiedNs = nanoseconds(info.st_mtim);
    status.changedNs = nanoseconds(info.st_ctim);
    return status;
}

bool SettingsFileWatch::changed()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const Status status = statusOf(m_path);
    if (m_seen && m_settled && status == m_status) {
        return false;
    }
    // Settled once the newest of its times is well before this look (a clock
    // set back makes it look recent, which only costs a read).
    const std::int64_t newest = qMax(status.modifiedNs, status.changedNs);
    m_settled = !status.exists || nanoseconds(now) - newest >= kSettledNs;
    m_status = status;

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
