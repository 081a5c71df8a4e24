#pragma once

#include <QByteArray>

// One complete message waiting in a send queue (for the moderator channel,
// one line with its terminating line feed). The queues are lists of pointers
// to these records, appended at the end and taken from the front under the
// queue's mutex; the queue owns the records it holds.
struct ByteMessage {
    explicit ByteMessage(QByteArray message) : data(std::move(message)) {}

    QByteArray data;
    // A queue that reports what became of its messages names them by this
    // (0: nobody asked).
    quint64 tag = 0;
};
