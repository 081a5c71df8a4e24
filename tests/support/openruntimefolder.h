#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// The runtime folder a program falls back to without XDG_RUNTIME_DIR, as if
// another user had made it first: kivrun-<uid>, open for anyone to write
// into, in a temporary folder of its own that TMPDIR names.
class OpenRuntimeFolder
{
public:
    // A failure says which step failed.
    ::testing::AssertionResult make()
    {
        if (!m_temp.isValid()) {
            return ::testing::AssertionFailure() << "no temporary folder";
        }
        m_path = m_temp.filePath(QStringLiteral("kivrun-%1").arg(::getuid()));
        if (!QDir().mkdir(m_path)) {
            return ::testing::AssertionFailure() << "cannot make " << m_path.toStdString();
        }
        if (::chmod(QFile::encodeName(m_path).constData(), 0777) != 0) {
            return ::testing::AssertionFailure() << "cannot open " << m_path.toStdString();
        }
        return ::testing::AssertionSuccess();
    }
    // The open folder.
    QString path() const { return m_path; }
    // The temporary folder it lies in, and a name there.
    QString tempPath() const { return m_temp.path(); }
    QString tempFilePath(const QString &name) const { return m_temp.filePath(name); }
    // This process's environment without XDG_RUNTIME_DIR, TMPDIR naming the
    // temporary folder.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), m_temp.path());
        return environment;
    }

private:
    QTemporaryDir m_temp;
    QString m_path;
};
