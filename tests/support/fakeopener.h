#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// The desktop's opener for a test: an `xdg-open` of its own first on PATH
// (restored when this goes), which writes what it was asked to open, one
// line each, to a file. With `noisy`, it first writes more than any pipe
// holds to its standard output and error: where those are a pipe that
// nobody reads, it never gets to its line.
class FakeOpener
{
public:
    explicit FakeOpener(bool noisy = false) : m_savedPath(qgetenv("PATH"))
    {
        m_record = m_folder.filePath(QStringLiteral("opened.txt"));
        QFile script(m_folder.filePath(QStringLiteral("xdg-open")));
        if (script.open(QIODevice::WriteOnly)) {
            QByteArray text = "#!/bin/sh\n";
            if (noisy) {
                text += "head -c 262144 /dev/zero >&2\nhead -c 262144 /dev/zero\n";
            }
            text += "printf '%s\\n' \"$1\" >> '" + QFile::encodeName(m_record) + "'\n";
            script.write(text);
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + m_savedPath);
    }
    ~FakeOpener() { qputenv("PATH", m_savedPath); }
    FakeOpener(const FakeOpener &) = delete;
    FakeOpener &operator=(const FakeOpener &) = delete;

    // What it was asked to open so far, in order.
    QStringList opened() const
    {
        QFile file(m_record);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clear() { QFile::remove(m_record); }

private:
    QTemporaryDir m_folder;
    QString m_record;
    QByteArray m_savedPath;
};
