#pragma once

#include <QObject>
#include <QTimer>

// The update check. This version has no update endpoint to ask: a check
// runs its 12000 ms time-out and then reports a network error, as a check
// that got no answer does. GUI thread only.
class UpdateManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 12000;

    explicit UpdateManager(QObject *parent = nullptr);

    void checkUpdate(const QString &applicationKey, const QString &productName,
                     const QString &endpoint, int versionCode, const QString &versionName);
    bool isChecking() const { return m_timeout.isActive(); }

signals:
    void EventAlreadyNewestVersion();
    void signalNewVersion();
    void sinnalNetworkError();

private:
    QTimer m_timeout;
};
