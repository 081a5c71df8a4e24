#pragma once

#include <QByteArray>
#include <QIODevice>

// A sequential device that holds what has been delivered to it and not yet
// read: what a socket holds after some reads of the peer's bytes. Readers
// that take a socket as a QIODevice read from it the same way.
class ChunkedDevice : public QIODevice
{
public:
    ChunkedDevice() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    void deliver(const QByteArray &bytes) { m_pending += bytes; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return m_pending.size() + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, m_pending.size());
        std::copy(m_pending.constData(), m_pending.constData() + n, data);
        m_pending.remove(0, int(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_pending;
};
