/*
 * Writes log lines to standard error, where a full pipe, terminal or socket costs lines instead of
 * a wait, and to a file that can be moved aside to numbered backups. The file destination leaves
 * the decision to its rotation strategy: it counts the line, asks whether to rotate, and if so
 * closes, rotates, reopens and lets the strategy adopt the new file before the line is written.
 * Trouble with the files themselves is printed straight to standard error.
 */
#include "core/logdestination.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QsLogging
{
namespace
{

void toStandardError(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

QString backupName(const QString &path, int n)
{
    return path + QStringLiteral(".%1").arg(n);
}

} // namespace

// The kind of descriptor 2 decides how later writes avoid blocking; a closed one leaves the
// destination silent.
DebugOutputDestination::DebugOutputDestination()
{
    struct stat status {
    };
    if (::fstat(STDERR_FILENO, &status) != 0) {
        return; // closed: nothing to echo to
    }
    // A socket cannot be opened anew through /proc, but send() can be told not to wait on each
    // call, without touching shared flags.
    if (S_ISSOCK(status.st_mode)) {
        m_way = Way::Socket;
        m_fd = STDERR_FILENO;
    } else if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
        // O_NONBLOCK on standard error itself would change it for every
        // process that shares it (the shell's terminal): open it anew.
        m_fd = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (m_fd >= 0) {
            m_way = Way::OwnNonBlocking;
        } else {
            // Without a descriptor of its own, the destination must keep the shared one's flags
            // and ask poll() before each piece.
            m_way = Way::PollFirst;
            m_fd = STDERR_FILENO;
        }
    } else {
        m_way = Way::Plain;
        m_fd = STDERR_FILENO;
    }
}

DebugOutputDestination::~DebugOutputDestination()
{
    // In the other ways m_fd is standard error itself, which is not ours to close.
    if (m_way == Way::OwnNonBlocking) {
        ::close(m_fd);
    }
}

// Returns how many bytes went out; fewer than length means that the rest was given up, possibly in
// the middle of a line.
size_t DebugOutputDestination::writeSome(const char *bytes, size_t length)
{
    size_t done = 0;
    while (done < length) {
        size_t piece = length - done;
        if (m_way == Way::PollFirst) {
            // Room for PIPE_BUF bytes is what a writable pipe promises.
            pollfd ready{m_fd, POLLOUT, 0};
            if (::poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) {
                break;
            }
            piece = qMin<size_t>(piece, PIPE_BUF);
        }
        const ssize_t n = m_way == Way::Socket
                              ? ::send(m_fd, bytes + done, piece, MSG_DONTWAIT | MSG_NOSIGNAL)
                              : ::write(m_fd, bytes + done, piece);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // full (EAGAIN) or gone: the rest is dropped
        }
        done += size_t(n);
    }
    return done;
}

void DebugOutputDestination::write(const QString &text, LogLevel)
{
    if (m_way == Way::None) {
        return;
    }
    // The debugger output takes the line and then a lone line feed; here
    // both go out in one write, so that a pipe takes a short line whole or not
    // at all.
    QByteArray bytes;
    // The last write stopped inside a line: end that fragment first, or this text would be glued
    // to it.
    if (m_midLine) {
        bytes += '\n';
    }
    if (m_unreportedDrops > 0) {
        bytes += "QsLog: " + QByteArray::number(m_unreportedDrops) +
                 " lines not echoed, standard error was full\n";
    }
    // Bytes before head are the line break and the drop report, so comparing it with the bytes
    // written tells whether the report got through.
    const int head = bytes.size();
    bytes += text.toLocal8Bit();
    bytes += '\n';
    const size_t written = writeSome(bytes.constData(), size_t(bytes.size()));
    if (written == size_t(bytes.size())) {
        m_unreportedDrops = 0;
        m_midLine = false;
        return;
    }
    ++m_droppedLines;
    if (written >= size_t(head)) {
        // The count and the line break went out: the count is reported.
        m_unreportedDrops = 0;
    }
    // This line is itself lost and belongs in the next report. With 3 drops pending, a write that
    // got past head leaves 1, one that did not leaves 4.
    ++m_unreportedDrops;
    // If nothing was written, an earlier fragment is still open and m_midLine must stay as it is.
    if (written > 0) {
        m_midLine = bytes.at(int(written) - 1) != '\n';
    }
}

void SizeRotationStrategy::adoptFile(const QFile &file)
{
    m_filePath = file.fileName();
    // Starts from the size on disk, so content already in the file counts too.
    m_currentSize = file.size();
}

// Counts UTF-8 bytes, as the file is written, not characters: "é" adds 2. The line feed is not
// included.
void SizeRotationStrategy::countMessage(const QString &text)
{
    m_currentSize += text.toUtf8().size();
}

void SizeRotationStrategy::rotateFiles()
{
    // With no backups to keep, the log is simply deleted, and the caller's reopen creates it
    // again.
    if (m_backupCount == 0) {
        if (!removeFile(m_filePath)) {
            toStandardError(QStringLiteral("QsLog: backup delete failed ") + m_filePath);
        }
        return;
    }

    // Finds the end of the unbroken run of backups, capped so that the oldest drops out. With a
    // count of 3 and .1 to .3 present, last is 2: .2 replaces .3, then .1 becomes .2. With .2
    // missing, last is 1 and .3 stays untouched.
    int last = 0;
    for (int n = 1; n <= m_backupCount; ++n) {
        if (!fileExists(backupName(m_filePath, n))) {
            break;
        }
        last = qMin(n, m_backupCount - 1);
    }

    // Highest number first, so that no backup is overwritten before it has moved. The target is
    // removed beforehand because QFile::rename() refuses an existing one.
    for (int n = last; n >= 1; --n) {
        const QString from = backupName(m_filePath, n);
        const QString to = backupName(m_filePath, n + 1);
        removeFile(to);
        if (!renameFile(from, to)) {
            toStandardError(QStringLiteral("QsLog: could not rename backup ") + from +
                            QStringLiteral(" to ") + to);
        }
    }

    // Still there when the count is 1, as the loop above then moves nothing, or when its rename
    // failed.
    const QString first = backupName(m_filePath, 1);
    if (fileExists(first)) {
        removeFile(first);
    }
    if (!renameFile(m_filePath, first)) {
        toStandardError(QStringLiteral("QsLog: could not rename log ") + m_filePath +
                        QStringLiteral(" to ") + first);
    }
}

bool SizeRotationStrategy::removeFile(const QString &path)
{
    return QFile::remove(path);
}

bool SizeRotationStrategy::fileExists(const QString &path)
{
    return QFileInfo::exists(path);
}

bool SizeRotationStrategy::renameFile(const QString &from, const QString &to)
{
    return QFile::rename(from, to);
}

// A null strategy is replaced here, so the other methods can use m_rotation unchecked. A failed
// open is reported but does not stop construction.
FileDestination::FileDestination(const QString &path, RotationStrategyPtr rotation)
    : m_rotation(rotation ? std::move(rotation) : std::make_shared<NullRotationStrategy>())
{
    m_file.setFileName(path);
    if (!openFile()) {
        toStandardError(QStringLiteral("QsLog: could not open log file ") + path);
    }
    m_stream.setDevice(&m_file);
    m_stream.setCodec("UTF-8");
    m_rotation->adoptFile(m_file);
}

bool FileDestination::openFile()
{
    return m_file.open(QIODevice::WriteOnly | QIODevice::Text | m_rotation->openModeFlag());
}

void FileDestination::write(const QString &whole, LogLevel)
{
    QString cut;
    if (whole.size() > kMaxLineCharacters) {
        int end = kMaxLineCharacters;
        if (whole.at(end - 1).isHighSurrogate()) {
            --end; // never half a character
        }
        cut =
            whole.left(end) + QStringLiteral(" [line cut, %1 characters in all]").arg(whole.size());
    }
    const QString &text = cut.isEmpty() ? whole : cut;
    // Counted before the question, so that the decision takes in the line about to be written,
    // after any cut.
    m_rotation->countMessage(text);
    if (m_rotation->needsRotation()) {
        // The stream lets go of the file before it is closed and renamed; the flush after each
        // line has left nothing pending.
        m_stream.setDevice(nullptr);
        m_file.close();
        m_rotation->rotateFiles();
        if (!openFile()) {
            toStandardError(QStringLiteral("QsLog: could not reopen log file ") +
                            m_file.fileName());
        }
        m_rotation->adoptFile(m_file);
        m_stream.setDevice(&m_file);
        // setDevice() puts the codec back to the locale's, so UTF-8 must be chosen again.
        m_stream.setCodec("UTF-8");
    }
    m_stream << text << '\n';
    // Flushed line by line, so that a crash of the process does not take buffered lines with it.
    m_stream.flush();
}

} // namespace QsLogging

// maximumSize and backupCount have no effect unless rotate is set.
DestinationPtr LogDestinationFactory::makeFileDestination(const QString &path, bool rotate,
                                                          qint64 maximumSize, int backupCount)
{
    QsLogging::RotationStrategyPtr rotation;
    if (rotate) {
        auto sizeRotation = std::make_shared<QsLogging::SizeRotationStrategy>();
        sizeRotation->setMaximumSize(maximumSize);
        sizeRotation->setBackupCount(backupCount);
        rotation = sizeRotation;
    } else {
        rotation = std::make_shared<QsLogging::NullRotationStrategy>();
    }
    return std::make_shared<QsLogging::FileDestination>(path, rotation);
}

DestinationPtr LogDestinationFactory::makeDebugOutputDestination()
{
    return std::make_shared<QsLogging::DebugOutputDestination>();
}
