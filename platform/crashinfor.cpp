/*
 * Posts a crash log left by an earlier run to a configured HTTP address as a URL-encoded form.
 * postPendingCrashReport() consumes the marker, checks the log it names and hands the text to a
 * new CrashInfor, which deletes itself on uploadFinished. sendCrashMessage() starts the post and
 * returns; the network manager's finished signal later brings the reply to
 * sendCrashMessage_Finish(), so an event loop must run on this thread.
 */
#include "platform/crashinfor.h"

#include "core/appdatapaths.h"
#include "core/jsontext.h"
#include "core/loghub.h"
#include "core/settingsfiles.h"
#include "platform/crashhandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QtDebug>

namespace
{
constexpr qint64 kMaxReportBytes = 1024 * 1024;
constexpr int kUploadTimeoutMs = 10000;
} // namespace

CrashInfor::CrashInfor(QObject *parent)
    : QObject(parent), m_crashReportAddress(crashReportAddress())
{
}

// Defined here, where QNetworkAccessManager is a complete type: the header only forward-declares
// it, and unique_ptr needs the full type to delete it.
CrashInfor::~CrashInfor() = default;

QString CrashInfor::crashReportAddress()
{
    return SettingsFiles::readSetting(QStringLiteral("crash_report_address"), QString())
        .toString()
        .trimmed();
}

QByteArray CrashInfor::crashForm(const QString &code, const QString &message) const
{
    const QPair<const char *, QString> fields[] = {
        {"tv_mac_address", m_machine.getMacAddress()},
        {"tv_ip_address", m_machine.getLocalIp()},
        {"tv_device_name", QHostInfo::localHostName()},
        {"tv_check_table", QStringLiteral("1")},
        {"log_code", code},
        {"log_message", message},
    };
    QByteArray body;
    for (const auto &field : fields) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += field.first;
        body += '=';
        // Encoding keeps '&', '=' and line ends in a value from breaking the form: "a b&c" becomes
        // "a%20b%26c", CR LF becomes "%0D%0A".
        body += QUrl::toPercentEncoding(field.second);
    }
    return body;
}

void CrashInfor::sendCrashMessage(const QString &code, const QString &message)
{
    if (m_currentReply && !m_currentReply->isFinished()) {
        return;
    }
    const QUrl address(m_crashReportAddress, QUrl::TolerantMode);
    // An empty setting gives an invalid URL; "host/path" is valid but has no scheme, so it ends
    // here too.
    if (!address.isValid() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        LOG_INFO() << "no crash report address set; the report stays on disk";
        m_finished = true;
        emit uploadFinished();
        return;
    }
    m_networkManager = std::make_unique<QNetworkAccessManager>();
    connect(m_networkManager.get(), &QNetworkAccessManager::finished, this,
            &CrashInfor::sendCrashMessage_Finish);
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // A stalled transfer is aborted and still reaches the finished slot, as an error, so
    // uploadFinished is emitted then as well.
    request.setTransferTimeout(kUploadTimeoutMs);
    m_finished = false;
    m_currentReply = m_networkManager->post(request, crashForm(code, message));
    LOG_DEBUG() << "carsh message sent," << message.size() << "characters";
}

CrashInfor::Answer CrashInfor::readAnswer(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = parseJsonDocument(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return Answer::Ignored;
    }
    // A missing or non-text "status" reads as an empty string and so counts as Refused, as does
    // "ok" in lower case.
    return document.object().value(QStringLiteral("status")).toString() == QLatin1String("OK")
               ? Answer::Accepted
               : Answer::Refused;
}

void CrashInfor::sendCrashMessage_Finish(QNetworkReply *reply)
{
    m_finished = true;
    LOG_DEBUG() << "sendCrashMessage_Finish";
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray body = reply->readAll();
        // The report server's answer, cut short.
        LOG_DEBUG() << body.left(200);
        switch (readAnswer(body)) {
        case Answer::Accepted:
            LOG_DEBUG() << " result status OK";
            break;
        case Answer::Refused:
            LOG_DEBUG() << " result status error";
            break;
        case Answer::Ignored:
            break;
        }
    }
    // Cleared before the reply is destroyed, since the next sendCrashMessage() dereferences this
    // pointer.
    if (reply == m_currentReply) {
        m_currentReply = nullptr;
    }
    // Deferred because the reply's manager is still emitting its signal.
    reply->deleteLater();
    emit uploadFinished();
}

CrashInfor *CrashInfor::postPendingCrashReport(QObject *parent)
{
    const QString folder = getAppDataPath();
    QFile marker(CrashHandler::pendingReportMarkerPath(folder));
    if (!marker.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    const QString logPath = QFile::decodeName(marker.read(4096)).trimmed();
    marker.close();
    marker.remove();

    // Only a crash log of our own folder is ever read and sent.
    const QFileInfo log(logPath);
    // Canonical paths resolve ".." and symbolic links, so a link inside the folder to a file
    // elsewhere is refused. The result is empty when the folder does not exist.
    const QString logFolder = QDir(folder + QStringLiteral("/Ovela_Log")).canonicalPath();
    if (logFolder.isEmpty() || !log.isFile() || log.canonicalPath() != logFolder) {
        LOG_WARN() << "crash report marker names no crash log:" << logPath;
        return nullptr;
    }
    QFile file(log.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    const QString text = QString::fromLocal8Bit(file.read(kMaxReportBytes));
    if (crashReportAddress().isEmpty()) {
        LOG_INFO() << "no crash report address set; the report stays on disk";
        return nullptr;
    }
    auto *infor = new CrashInfor(parent);
    // Connected before sending, because sendCrashMessage() may emit uploadFinished before it
    // returns; deleteLater keeps the returned pointer valid until control is back in the event
    // loop.
    connect(infor, &CrashInfor::uploadFinished, infor, &QObject::deleteLater);
    infor->sendCrashMessage(QStringLiteral("101"), text);
    return infor;
}
