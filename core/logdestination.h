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

// The debugger destination: on Linux, standard error.
class DebugOutputDestination : public Destination
{
public:
    void write(const QString &text, LogLevel level) override;
    bool isUsable() override { return true; }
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
class FileDestination : public Destination
{
public:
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
