#include "core/logdestination.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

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

void DebugOutputDestination::write(const QString &text, LogLevel)
{
    // The debugger output takes the line and then a lone line feed.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

void SizeRotationStrategy::adoptFile(const QFile &file)
{
    m_filePath = file.fileName();
    m_currentSize = file.size();
}

void SizeRotationStrategy::countMessage(const QString &text)
{
    m_currentSize += text.toUtf8().size();
}

void SizeRotationStrategy::rotateFiles()
{
    if (m_backupCount == 0) {
        if (!removeFile(m_filePath)) {
            toStandardError(QStringLiteral("QsLog: backup delete failed ") + m_filePath);
        }
        return;
    }

    int last = 0;
    for (int n = 1; n <= m_backupCount; ++n) {
        if (!fileExists(backupName(m_filePath, n))) {
            break;
        }
        last = qMin(n, m_backupCount - 1);
    }

    for (int n = last; n >= 1; --n) {
        const QString from = backupName(m_filePath, n);
        const QString to = backupName(m_filePath, n + 1);
        removeFile(to);
        if (!renameFile(from, to)) {
            toStandardError(QStringLiteral("QsLog: could not rename backup ") + from +
                            QStringLiteral(" to ") + to);
        }
    }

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

void FileDestination::write(const QString &text, LogLevel)
{
    m_rotation->countMessage(text);
    if (m_rotation->needsRotation()) {
        m_stream.setDevice(nullptr);
        m_file.close();
        m_rotation->rotateFiles();
        if (!openFile()) {
            toStandardError(QStringLiteral("QsLog: could not reopen log file ") +
                            m_file.fileName());
        }
        m_rotation->adoptFile(m_file);
        m_stream.setDevice(&m_file);
        m_stream.setCodec("UTF-8");
    }
    m_stream << text << '\n';
    m_stream.flush();
}

} // namespace QsLogging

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
