#pragma once

// Counts how often a file is opened or replaced while a test runs, through
// inotify on its folder (a save that renames a new file over it is seen as
// well), for the tests that bound a program's settings-file use.

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

class FileAccessCounter
{
public:
    explicit FileAccessCounter(const QString &path)
        : m_name(QFileInfo(path).fileName().toLocal8Bit())
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) {
            const QByteArray folder = QFileInfo(path).absolutePath().toLocal8Bit();
            if (::inotify_add_watch(m_fd, folder.constData(), IN_OPEN | IN_MOVED_TO | IN_CREATE) <
                0) {
                ::close(m_fd);
                m_fd = -1;
            }
        }
    }
    ~FileAccessCounter()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileAccessCounter(const FileAccessCounter &) = delete;
    FileAccessCounter &operator=(const FileAccessCounter &) = delete;

    bool isWatching() const { return m_fd >= 0; }
    // Opens and replacements of the file since the counter was made (or
    // since the last clear()); -1 when the folder cannot be watched.
    int count()
    {
        if (m_fd < 0) {
            return -1;
        }
        alignas(inotify_event) char buffer[16384];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char *at = buffer; at < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if (event->len > 0 && m_name == event->name) {
                    ++m_count;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return m_count;
    }
    void clear()
    {
        count();
        m_count = 0;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    int m_count = 0;
};
