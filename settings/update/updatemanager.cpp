/*
 * Runs one update check and carries its outcome through to the installer. checkUpdate posts a
 * form, checkUpdateResult passes the body to VersionUpdate, and that object's signals drive the
 * two dialogs, the main window and installPackage through the connections made in the constructor.
 * m_reply marks the request whose result still counts, and m_checkSerial does the same for a
 * failure reported without a request, so a replaced check stays silent.
 */
#include "settings/update/updatemanager.h"

#include "core/httpurl.h"
#include "core/loghub.h"
#include "platform/hardinfomanager.h"
#include "platform/helperprocess.h"
#include "settings/update/downloadmanager.h"
#include "settings/update/logdebugf.h"
#include "settings/update/updatemessagedialog.h"
#include "settings/update/updateprogressdialog.h"
#include "settings/update/versionupdate.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QWidget>

// The two dialogs have no parent and belong to their unique_ptr, while the network manager and
// VersionUpdate are children that QObject's destructor deletes later. When mainWindow is not a
// widget, m_mainWindow is null and the default hide and show do nothing.
UpdateManager::UpdateManager(QObject *mainWindow)
    : QObject(mainWindow), m_network(new QNetworkAccessManager(this)),
      m_versionUpdate(new VersionUpdate(this)),
      m_progressDialog(std::make_unique<UpdateProgressDialog>()),
      m_messageDialog(std::make_unique<UpdateMessageDialog>()),
      m_mainWindow(qobject_cast<QWidget *>(mainWindow)),
      m_opener([](const QUrl &url) { return HelperProcess::openLocalPath(url.toLocalFile()); })
{
    m_checkTimer.setSingleShot(true);
    connect(&m_checkTimer, &QTimer::timeout, this, &UpdateManager::checkTimeout);

    VersionUpdate *update = m_versionUpdate;
    UpdateProgressDialog *progress = m_progressDialog.get();
    UpdateMessageDialog *prompt = m_messageDialog.get();
    connect(update, &VersionUpdate::EventCheckingFileFailed, progress,
            &UpdateProgressDialog::EventCheckingFileFailed);
    connect(update, &VersionUpdate::EventCheckingFile, progress,
            &UpdateProgressDialog::EventCheckingFile);
    connect(update, &VersionUpdate::EventDownloadStart, progress,
            &UpdateProgressDialog::EventDownloadStart);
    connect(update, &VersionUpdate::EventDownloadFinish, progress,
            &UpdateProgressDialog::EventDownloadFinish);
    connect(update, &VersionUpdate::EventDownloadError, progress,
            &UpdateProgressDialog::EventDownloadError);
    connect(update, &VersionUpdate::EventDownloadProgress, progress,
            &UpdateProgressDialog::EventDownloadProgress);
    connect(update, &VersionUpdate::EventNewVersion, prompt,
            &UpdateMessageDialog::Slot_EventNewVersion);
    // Direct slots run in connection order, so the prompt has been shown before the main window is
    // hidden. m_hideMain is looked up when the signal arrives, which lets setMainWindowSteps be
    // called after construction.
    connect(update, &VersionUpdate::EventNewVersion, this, [this] {
        if (m_hideMain) {
            m_hideMain();
        } else if (m_mainWindow) {
            m_mainWindow->hide();
        }
        emit signalNewVersion();
    });
    connect(update, &VersionUpdate::EventDownloadFinish, this, &UpdateManager::installPackage);
    connect(prompt, &UpdateMessageDialog::EventdownLoadVersion, this, [this] {
        const QUrl url = m_versionUpdate->packageUrl();
        if (HttpUrl::isHttpsUrl(url)) {
            m_versionUpdate->downloadManager()->download(url);
        }
    });
    auto showMainWindow = [this] {
        if (m_showMain) {
            m_showMain();
        } else if (m_mainWindow) {
            m_mainWindow->show();
        }
    };
    connect(prompt, &UpdateMessageDialog::EventIgnore, this, showMainWindow);
    connect(prompt, &UpdateMessageDialog::EventCancel, this, showMainWindow);
    connect(update, &VersionUpdate::EventAlreadyNewestVersion, this, [this] {
        logDebugf("already newest version");
        emit EventAlreadyNewestVersion();
    });
    connect(update, &VersionUpdate::EventReplyInvalid, this, &UpdateManager::signalNetworkError);

    // Goes through setQuit so that the manager and both dialogs end the client the same way; the
    // dialogs must exist by now, since setQuit dereferences them.
    setQuit([](int code) { QCoreApplication::exit(code); });
}

UpdateManager::~UpdateManager()
{
    dropReply();
}

void UpdateManager::setQuit(std::function<void(int)> quit)
{
    m_quit = quit;
    m_messageDialog->setQuit(quit);
    m_progressDialog->setQuit(quit);
}

void UpdateManager::dropReply()
{
    if (m_reply) {
        // m_reply is cleared and the signals are cut before abort, because abort makes the reply
        // emit finished, and checkUpdateResult would otherwise report the dropped check as a
        // network error. deleteLater keeps the object valid if this runs inside one of its own
        // signals.
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void UpdateManager::checkUpdate(QString appKey, QString appName, QString updateUrl,
                                QString versionNumber, QString versionName)
{
    m_checkTimer.stop();
    // A newer check replaces a running one, which then reports nothing.
    dropReply();
    // A refused address queues its failure with, say, serial 1; a second check raises
    // m_checkSerial to 2 before the event loop runs, so 1 no longer matches and the first reports
    // nothing.
    const quint64 serial = ++m_checkSerial;
    logDebugf("updater thread is is %llx",
              static_cast<unsigned long long>(quintptr(QThread::currentThreadId())));
    logDebugf("APP_NAME:%s", qUtf8Printable(appName));
    logDebugf("APP_UPDATE_URL:%s", qUtf8Printable(updateUrl));
    logDebugf("VERSION_NUMBER:%s", qUtf8Printable(versionNumber));
    logDebugf("VERSION_NAME:%s", qUtf8Printable(versionName));
    logDebugf("local:%s", qUtf8Printable(QLocale::system().name()));

    // The reply names the package and its digest: a plain answer would let
    // anyone on the path choose what gets installed.
    if (!HttpUrl::isHttpsUrl(updateUrl)) {
        if (updateUrl.trimmed().isEmpty()) {
            LOG_INFO() << "update check: no https update address set, nothing sent";
        } else {
            LOG_WARN() << "update check: the update address is not https, nothing sent:"
                       << updateUrl;
        }
        // Queued, so a caller that shows its wait after this call still sees it.
        QTimer::singleShot(0, this, [this, serial] {
            if (serial == m_checkSerial) {
                emit signalNetworkError();
            }
        });
        return;
    }

    QString mac = HardInfoManager().getMacAddress();
    mac.remove(QLatin1Char(':'));
    // Each value is percent-encoded on its own, so an & or = inside appKey is sent as %26 or %3D
    // and does not split the form into extra fields.
    const QByteArray body = "app_key=" + QUrl::toPercentEncoding(appKey) +
                            "&version_code=" + QUrl::toPercentEncoding(versionNumber) +
                            "&mac_address=" + QUrl::toPercentEncoding(mac);
    QNetworkRequest request{QUrl(updateUrl.trimmed())};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    m_reply = m_network->post(request, body);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateManager::checkUpdateResult);

    m_checkTimer.start(m_checkTimeoutMs);
    logDebugf("update timer start");
}

void UpdateManager::checkTimeout()
{
    logDebugf("check timeout");
    // The aborted request ends with an error, and that is the one result.
    if (m_reply && m_reply->isRunning()) {
        // Unlike dropReply, this leaves m_reply set and connected, so checkUpdateResult accepts
        // the finished signal and turns the abort into signalNetworkError.
        m_reply->abort();
    }
}

void UpdateManager::checkUpdateResult()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    // sender() is null when the method is called directly, and a reply that is no longer m_reply
    // belongs to a replaced check; both are ignored.
    if (!reply || reply != m_reply) {
        return;
    }
    m_checkTimer.stop();
    // Cleared before handleReply, whose signals may lead to a new checkUpdate: that call must not
    // find this finished reply and drop it. The body can still be read below, since deleteLater
    // acts only once control is back in the event loop.
    m_reply = nullptr;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        emit signalNetworkError();
        logDebugf("update request errorCode is %d", int(reply->error()));
        return;
    }
    m_versionUpdate->handleReply(reply->readAll());
}

void UpdateManager::installPackage(QString path)
{
    logDebugf("do install %s", qUtf8Printable(path));
    // The desktop's opener shows the package in the user's package tool, which
    // asks for administrator rights itself; we never run it.
    m_opener(QUrl::fromLocalFile(path));
    m_quit(0);
}
