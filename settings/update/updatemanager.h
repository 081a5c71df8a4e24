#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;
class UpdateMessageDialog;
class UpdateProgressDialog;
class VersionUpdate;

// The online update: asks the update server whether a newer version exists,
// offers it (the main window hides meanwhile), downloads the installer over
// https, checks it and hands it to the desktop's opener, then ends the client
// with exit code 0. The installer itself is never run here.
//
// Every checkUpdate ends in exactly one of EventAlreadyNewestVersion,
// signalNetworkError and signalNewVersion, unless a newer checkUpdate
// replaces it first (the older one then reports nothing). An address that is
// not http(s) sends nothing and reports the network error.
//
// GUI thread only; the HTTP client works asynchronously there. The
// application key is sent, never logged.
class UpdateManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCheckTimeoutMs = 12000;

    // `mainWindow`, when a widget, is hidden during an offer and shown again
    // when the user declines; it is also this object's parent.
    explicit UpdateManager(QObject *mainWindow = nullptr);
    ~UpdateManager() override;

    void setCheckTimeoutMs(int ms) { m_checkTimeoutMs = ms; }
    // What ends the event loop (the prompt's close, the progress window's
    // Cancel, the hand-off); QCoreApplication::exit by default.
    void setQuit(std::function<void(int)> quit);
    // What opens the installer; the desktop's opener (xdg-open, with output
    // of its own) by default.
    void setOpener(std::function<bool(const QUrl &)> opener) { m_opener = std::move(opener); }
    // How the main window is hidden as an offer comes and brought back as
    // the user declines it; its plain hide and show by default.
    void setMainWindowSteps(std::function<void()> hide, std::function<void()> back)
    {
        m_hideMain = std::move(hide);
        m_showMain = std::move(back);
    }

    VersionUpdate *versionUpdate() const { return m_versionUpdate; }
    UpdateMessageDialog *messageDialog() const { return m_messageDialog.get(); }
    UpdateProgressDialog *progressDialog() const { return m_progressDialog.get(); }

public slots:
    void checkUpdate(QString appKey, QString appName, QString updateUrl, QString versionNumber,
                     QString versionName);
    void checkUpdateResult();
    void checkTimeout();
    void installPackage(QString path);

signals:
    void EventAlreadyNewestVersion();
    void signalNetworkError();
    void signalNewVersion();

private:
    void dropReply();

    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_checkTimer;
    int m_checkTimeoutMs = kCheckTimeoutMs;
    quint64 m_checkSerial = 0;
    VersionUpdate *m_versionUpdate;
    std::unique_ptr<UpdateProgressDialog> m_progressDialog;
    std::unique_ptr<UpdateMessageDialog> m_messageDialog;
    QPointer<QWidget> m_mainWindow;
    std::function<void(int)> m_quit;
    std::function<bool(const QUrl &)> m_opener;
    std::function<void()> m_hideMain;
    std::function<void()> m_showMain;
};
