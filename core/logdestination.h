#pragma once

#include "core/loghub.h"

#include <QFile>
#include <QString>
#include <QTextStream>

#include <memory>

namespace QsLogging
{

// Where finished log lines go. write() is called under the hub's mutex.
class Destination
{
public:
    virtual ~Destination() = default;
    virtual void write(const QString &text, LogLevel level) = 0;
    virtual bool isUsable() = 0;
};

// The debugger destination: on Linux, standard error. Nobody may read it (a
// full pipe, a stopped terminal), so it is written without blocking: a line
// that does not fit is dropped and counted, and the count goes out in front
// of the next line that fits. A pipe or terminal gets a non-blocking
// description of its own, opened when the destination is made; a file is
// written as it is, a socket with a non-blocking send.
class DebugOutputDestination : public Destination
{
public:
    DebugOutputDestination();
    ~DebugOutputDestination() override;
    DebugOutputDestination(const DebugOutputDestination &) = delete;
    DebugOutputDestination &operator=(const DebugOutputDestination &) = delete;

    void write(const QString &text, LogLevel level) override;
    bool isUsable() override { return true; }

    // Lines that did not go out whole since the destination was made.
    quint64 droppedLines() const { return m_droppedLines; }

private:
    enum class Way { None, Plain, OwnNonBlocking, Socket, PollFirst };
    // How many of the bytes went out, without waiting.
    size_t writeSome(const char *bytes, size_t length);

    Way m_way = Way::None;
    int m_fd = -1;
    quint64 m_droppedLines = 0;
    quint64 m_unreportedDrops = 0;
    bool m_midLine = false; // the last line went out only in part
};

class RotationStrategy
{
public:
    virtual ~RotationStrategy() = default;
    virtual void adoptFile(const QFile &file) = 0;
    virtual void countMessage(const QString &text) = 0;
    virtual bool needsRotation() const = 0;
    virtual void rotateFiles() = 0;
    virtual QIODevice::OpenMode openModeFlag() const = 0;
};

// No rotation: the file is emptied when it is opened.
class NullRotationStrategy : public RotationStrategy
{
public:
    void adoptFile(const QFile &) override {}
    void countMessage(const QString &) override {}
    bool needsRotation() const override { return false; }
    void rotateFiles() override {}
    QIODevice::OpenMode openModeFlag() const override { return QIODevice::Truncate; }
};

// Rotation by size: once the counted UTF-8 bytes exceed the maximum, the file
// becomes P.1, P.1 becomes P.2 and so on, keeping at most backupCount backups.
class SizeRotationStrategy : public RotationStrategy
{
public:
    void setMaximumSize(qint64 bytes) { m_maximumSize = bytes; }
    // Stored as given, but never more than 10.
    void setBackupCount(int count) { m_backupCount = qMin(count, kMaxBackups); }
    int backupCount() const { return m_backupCount; }

    void adoptFile(const QFile &file) override;
    void countMessage(const QString &text) override;
    bool needsRotation() const override { return m_currentSize > m_maximumSize; }
    void rotateFiles() override;
    QIODevice::OpenMode openModeFlag() const override { return QIODevice::Append; }

    virtual bool removeFile(const QString &path);
    virtual bool fileExists(const QString &path);
    virtual bool renameFile(const QString &from, const QString &to);

    static constexpr int kMaxBackups = 10;

private:
    QString m_filePath;
    qint64 m_currentSize = 0;
    qint64 m_maximumSize = 0;
    int m_backupCount = 0;
};

using RotationStrategyPtr = std::shared_ptr<RotationStrategy>;

// A UTF-8 text file, flushed after every line so that everything logged
// before a crash is on disk. File errors go to standard error, never to the caller.
//
// No line is longer than kMaxLineCharacters: a longer one is cut there and
// says so, so that a few lines from a peer cannot rotate a run's history out.
class FileDestination : public Destination
{
public:
    static constexpr int kMaxLineCharacters = 8192;

    FileDestination(const QString &path, RotationStrategyPtr rotation);
    void write(const QString &text, LogLevel level) override;
    bool isUsable() override { return m_file.isOpen(); }

private:
    bool openFile();

    QFile m_file;
    QTextStream m_stream;
    RotationStrategyPtr m_rotation;
};

} // namespace QsLogging

class LogDestinationFactory
{
public:
    static DestinationPtr makeFileDestination(const QString &path, bool rotate, qint64 maximumSize,
                                              int backupCount);
    static DestinationPtr makeDebugOutputDestination();
};
