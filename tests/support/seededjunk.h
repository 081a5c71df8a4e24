#pragma once

// Bytes of no meaning that are the same on every run: what a flood writes
// when it stands for a peer sending junk.

#include <QByteArray>
#include <QRandomGenerator>

inline QByteArray seededJunk(quint32 seed, int size = 4093)
{
    QRandomGenerator random(seed);
    QByteArray bytes;
    for (int i = 0; i < size; ++i) {
        bytes.append(char(random.bounded(256)));
    }
    return bytes;
}
