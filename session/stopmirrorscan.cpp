/*
 * Joins each piece of text to the kept tail and searches the result.
 */
#include "session/stopmirrorscan.h"

#include <QByteArray>

namespace
{
const QString kStopMirror = QStringLiteral("STOP_MIRROR");
}

bool StopMirrorScan::feed(const QString &text)
{
    const QString joined = m_tail + text;
    // One character short, so a found word cannot match again.
    m_tail = joined.right(kStopMirror.size() - 1);
    return joined.contains(kStopMirror);
}

QString StopMirrorScan::textOf(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}
