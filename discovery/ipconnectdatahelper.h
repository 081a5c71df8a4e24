#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// One address the user typed to connect.
struct IPConnectData {
    QString name;    // the receiver's name given with it
    QString ip;      // the address exactly as passed
    qint64 time = 0; // ms since the epoch (UTC) when it was added
};

// The typed-address history: at most five records, oldest first, no address
// twice. Stored under "/other/ipConnectData" in "Kivrun.ini" as
//
//   ip&name&time^ip&name&time^...
//
// with nothing escaped, so a name is stored with "&", "^", CR and LF turned
// into blanks: no receiver name can cut a record or split it in two.
//
// The process-wide instance reads the file once, when it is made; every
// addition rewrites it. GUI thread only: there is no lock.
class IPConnectDataHelper
{
public:
    static IPConnectDataHelper *instance();

    // Records one typed address now and saves the history.
    void addConnectData(QString ip, QString name);
    QList<IPConnectData> connectDataList() const { return m_list; }

    QString list2String() const;
    void string2List(const QString &text);

    // A name as it can be stored: the separators and line breaks blanked.
    static QString storableName(QString name);

private:
    IPConnectDataHelper();

    QList<IPConnectData> m_list;
};
