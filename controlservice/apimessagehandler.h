#pragma once

#include "controlservice/controllineframer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>

class ApiController;
class QTcpSocket;

// The 23 command names, in the order in which one line's commands run.
extern const QStringList apiCommandNames;

// The dispatcher of one control-service connection: cuts what the peer sends
// into lines (one JSON object each), insists on the service's token as the
// first line, and queues every command that a later line names to the
// controller, in the order of apiCommandNames, each with the whole object.
// Replies: once the peer is in, every line the controller emits is written
// to this connection's socket.
//
// Lives on the connection's thread with its socket (made there, deleted
// there later); nothing on it is called from another thread. Until the
// token arrives nothing runs and nothing is written; a wrong first line, no
// line within kTokenWaitMs or a line past the framer's limit closes the
// connection (the close is queued: the socket may be inside its own read).
class ApiMessageHandler : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTokenWaitMs = 10000;

    ApiMessageHandler(QTcpSocket *socket, const QString &peerAddress, const QByteArray &token);
    ~ApiMessageHandler() override;

    void handleMessage(const QByteArray &data);
    // Any thread (the pool asks while it limits connections).
    bool isAuthenticated() const { return m_authenticated.load(); }

    // The command object as the controller reads it: JSON null members
    // become invalid variants (absent).
    static QVariantMap commandMap(const QJsonObject &object);
    // The line for the log, with passwords, PINs, codes and tokens as "***".
    static QString loggableLine(const QByteArray &line, const QJsonObject &object);

public slots:
    void write(QByteArray Data);

private:
    void handleLine(const QByteArray &line);
    void authenticate(const QByteArray &line);
    void closeConnection(const char *reason);

    ApiController *controller = nullptr;
    QPointer<QTcpSocket> socket;
    QString peerAddress;
    QByteArray m_token;
    ControlLineFramer m_framer;
    QTimer m_tokenTimer;
    std::atomic<bool> m_authenticated{false};
    bool m_closing = false;
};
