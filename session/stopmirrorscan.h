#pragma once

#include <QString>

// Looks for the receiver's "STOP_MIRROR" (case-sensitive) in the state
// channel's text, which comes without framing in pieces of any size: the end
// of each piece is kept, so the word is found when a read cuts it too.
class StopMirrorScan
{
public:
    // True when the word has now been seen (in this piece or joined with the
    // end of the previous one).
    bool feed(const QString &text);

    // The text of one read: every byte decoded, NUL bytes included (Qt's
    // QString::fromUtf8(QByteArray) would stop at the first NUL).
    static QString textOf(const QByteArray &bytes);

private:
    QString m_tail;
};
