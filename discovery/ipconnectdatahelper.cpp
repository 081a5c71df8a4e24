/*
 * Keeps a short history of connected addresses in memory and mirrors it to the settings file. The
 * constructor loads the stored text through string2List(); each addConnectData() changes the list
 * and writes all of it back through list2String(). The two conversions must agree on the
 * separators and on the field order.
 */
#include "discovery/ipconnectdatahelper.h"

#include "core/loghub.h"
#include "core/settingsfiles.h"
#include "discovery/epochclock.h"
#include "discovery/logtext.h"

#include <QStringList>

namespace
{
const QString kHistoryKey = QStringLiteral("/other/ipConnectData");
constexpr int kMaxRecords = 5;
} // namespace

IPConnectDataHelper::IPConnectDataHelper()
{
    // An empty text, the default passed here, leaves the history empty.
    string2List(SettingsFiles::readKivrun(kHistoryKey, QString()).toString());
}

IPConnectDataHelper *IPConnectDataHelper::instance()
{
    // Made once, with its one read of the file, even when first calls race;
    // never destroyed.
    static IPConnectDataHelper *const helper = new IPConnectDataHelper;
    return helper;
}

QString IPConnectDataHelper::storableName(QString name)
{
    // Replaces one character by one blank, so the length stays the same: "A&B^C" becomes "A B C".
    for (QChar &c : name) {
        if (c == QLatin1Char('&') || c == QLatin1Char('^') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n')) {
            c = QLatin1Char(' ');
        }
    }
    return name;
}

void IPConnectDataHelper::addConnectData(QString ip, QString name)
{
    IPConnectData record;
    record.ip = ip;
    record.name = storableName(name);
    record.time = EpochClock::nowMs();
    // Runs backwards so that a removal does not shift the indexes still to be visited.
    for (int i = m_list.size() - 1; i >= 0; --i) {
        if (m_list.at(i).ip == ip) {
            m_list.removeAt(i);
        }
    }
    // Appending after the removal moves a repeated address to the newest end, with its new name
    // and time.
    m_list.append(record);
    if (m_list.size() > kMaxRecords) {
        // The front holds the oldest record: a sixth address pushes out the first.
        m_list.removeFirst();
    }
    SettingsFiles::writeKivrun(kHistoryKey, list2String());
}

QString IPConnectDataHelper::list2String() const
{
    QString text;
    for (const IPConnectData &record : m_list) {
        text += record.ip + QLatin1Char('&') + record.name + QLatin1Char('&') +
                QString::number(record.time) + QLatin1Char('^');
    }
    if (!text.isEmpty()) {
        // Drops the final "^", which separates records and does not end them.
        text.chop(1);
    }
    LOG_DEBUG() << "IPConnectDataHelper::list2String"
                << " string:" << singleLineText(text);
    return text;
}

void IPConnectDataHelper::string2List(const QString &text)
{
    m_list.clear();
    if (text.isEmpty()) {
        return;
    }
    const QStringList parts = text.split(QLatin1Char('^'), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        const QStringList fields = part.split(QLatin1Char('&'), Qt::KeepEmptyParts);
        if (fields.size() <= 2) {
            continue;
        }
        IPConnectData record;
        record.ip = fields.at(0);
        record.name = fields.at(1);
        bool ok = false;
        const qint64 time = fields.at(2).toLongLong(&ok, 10);
        // An unreadable time does not cost the record; it is kept with time 0.
        record.time = ok ? time : 0;
        m_list.append(record);
    }
}
