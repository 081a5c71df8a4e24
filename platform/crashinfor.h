#pragma once

#include "platform/hardinfomanager.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Posts a crash report to the crash-report endpoint: an HTTP form with the
// PC's MAC text, address and host name, "log_code" and the report text. The
// endpoint is the setting "crash_report_address" of settings.ini; when it is
// empty, nothing is sent. Lives on the thread that made it; diagnostics go
// to the toolkit's debug output only, never the log file.
class CrashInfor : public QObject
{
    Q_OBJECT
public:
    explicit CrashInfor(QObject *parent = nullptr);
    ~CrashInfor() override;

    // Starts the upload unless one is still running.
    void sendCrashMessage(const QString &code, const QString &message);
    // True once the endpoint's answer (or the failure) arrived.
    bool isFinished() const { return m_finished; }

    static QString crashReportAddress();

    // What the endpoint answered: a JSON object whose "status" is "OK"
    // accepts the report; any other object refuses it; anything else is
    // ignored.
    enum class Answer { Ignored, Accepted, Refused };
    static Answer readAnswer(const QByteArray &body);
    // The form body, every value fully percent-encoded, fields in order.
    QByteArray crashForm(const QString &code, const QString &message) const;

    // At start-up of the running copy: posts, once, the report that a crashed
    // copy left behind (its marker is removed first, so a report is never
    // posted twice). The returned object deletes itself when done; null when
    // there is nothing to post or no endpoint is set.
    static CrashInfor *postPendingCrashReport(QObject *parent = nullptr);

signals:
    void uploadFinished();

public slots:
    void sendCrashMessage_Finish(QNetworkReply *reply);

private:
    QString m_crashReportAddress;
    QNetworkReply *m_currentReply = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_networkManager;
    HardInfoManager m_machine;
    bool m_finished = false;
};
