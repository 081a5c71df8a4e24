/*
 * Runs one receiver query at a time on a worker thread and reports the outcome by signal. A
 * request claims the busy flag, packs its input into a Job and passes it to startJob; runJob picks
 * the method that connects to the receiver, talks to it and closes the socket again. That method
 * clears busy and then emits its result. Requests made while a job runs are dropped without a
 * signal, except that connectDevice still answers text classified as invalid at once.
 */
#include "controlservice/connectdevicehelper.h"

#include "connection/connectioncodes.h"
#include "connection/receivertextchannel.h"
#include "connection/serverinfo.h"
#include "connection/socketporttool.h"
#include "core/ipv4text.h"
#include "core/jsontext.h"
#include "core/loghub.h"
#include "platform/hardinfomanager.h"

#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>

using ReceiverTextChannel::ReplyKind;

namespace
{

bool connectText(QTcpSocket &socket, const QString &address, int waitMs)
{
    // Text that is not an IPv4 address fails here without a connection attempt.
    const std::optional<QHostAddress> host = parseIpv4(address);
    return host && ReceiverTextChannel::connectTo(socket, *host, waitMs);
}

// The server information on an open connection: the receiver's name, and
// its port report when the feature word offers one. Empty name when the
// reply is missing or unreadable.
QString readServerInfo(QTcpSocket &socket, QString *featureText = nullptr)
{
    ReceiverTextChannel::sendCommand(socket, ReceiverTextCommand::getServerInfo());
    const QString reply = ReceiverTextChannel::readReply(socket, 2000, ReplyKind::JsonObject);
    const std::optional<ServerInfo> info = parseServerInfo(reply);
    if (!info) {
        return QString();
    }
    if (featureText) {
        *featureText = info->featureText;
    }
    if (ReceiverFeature::hasDynamicPortFeature(info->feature)) {
        ReceiverTextChannel::sendCommand(socket, ReceiverTextCommand::getListenedPort());
        const QString ports = ReceiverTextChannel::readReply(socket, 2000, ReplyKind::JsonObject);
        LOG_DEBUG() << "ConnectDeviceHelper::getDynamicPort"
                    << "rect content" << ports;
        socketPortTool::instance()->pausePortJson(ports);
    }
    return info->name;
}

// CHECKPASSWORD with the text; true when the reply holds "success".
bool checkText(QTcpSocket &socket, const QString &text, int waitMs)
{
    ReceiverTextChannel::sendCommand(socket, ReceiverTextCommand::checkPassword(text));
    const QString reply = ReceiverTextChannel::readReply(socket, waitMs, ReplyKind::Keyword,
                                                         QStringLiteral("success"));
    return reply.contains(QStringLiteral("success"));
}

} // namespace

ConnectDeviceHelper::ConnectDeviceHelper(QObject *parent) : QObject(parent) {}

ConnectDeviceHelper::~ConnectDeviceHelper()
{
    // The job uses this object, so it must end first; the destructor blocks until the job's
    // network waits are over.
    if (jobThread) {
        jobThread->wait();
        delete jobThread;
    }
}

bool ConnectDeviceHelper::acquire()
{
    bool expected = false;
    // Test and set are one atomic step, so two callers cannot both start a job. The job itself
    // clears the flag.
    return busy.compare_exchange_strong(expected, true);
}

void ConnectDeviceHelper::connectDevice(QString text)
{
    Job job{JobKind::Address, text, QString()};
    switch (classifyTypedText(text)) {
    case TypedTextKind::LetterCode:
        job.kind = JobKind::LetterCode;
        // The address comes from the upper-case form, but job.code keeps the text as typed, and
        // that is what the receiver is asked to check.
        job.targetIp = letterCodeToIp(text.toUpper());
        break;
    case TypedTextKind::Pin:
        job.kind = JobKind::Pin;
        // Only a provisional address: doConnectDevice6BitDigital gets the ones to try from
        // job.code, and reports this one if there are no candidates.
        job.targetIp = pinCodeToIpTail(text);
        break;
    case TypedTextKind::Address:
        job.targetIp = text;
        break;
    case TypedTextKind::Invalid:
        socketPortTool::instance()->resetPorts();
        emit connectResultSignal(0, QStringLiteral("0.0.0.0"), QString());
        return;
    }
    if (!acquire()) {
        LOG_DEBUG() << "ConnectDeviceHelper::connectDevice"
                    << "a job runs, request dropped";
        return;
    }
    // Only after acquire(), so a dropped request leaves the running job's ports alone.
    socketPortTool::instance()->resetPorts();
    code = job.code;
    targetIp = job.targetIp;
    LOG_DEBUG() << "ip is " << targetIp;
    // Codes and PINs open the receiver: never in the clear.
    LOG_DEBUG() << "pincode "
                << "***";
    startJob(job);
}

void ConnectDeviceHelper::checkPassword(QString ip, QString password)
{
    if (!acquire()) {
        return;
    }
    targetIp = ip;
    code = password;
    startJob(Job{JobKind::CheckPassword, password, ip});
}

void ConnectDeviceHelper::getExtraInfo(QString ip)
{
    if (!acquire()) {
        return;
    }
    targetIp = ip;
    startJob(Job{JobKind::ExtraInfo, QString(), ip});
}

void ConnectDeviceHelper::startJob(const Job &job)
{
    // The previous job's thread has ended: busy was cleared as its last act.
    if (jobThread) {
        // The old thread may still be emitting its result, since busy is cleared just before that.
        // For the same reason a slot running directly on the job thread must not start a job: the
        // thread would wait for itself.
        jobThread->wait();
        delete jobThread;
    }
    // The job is copied into the thread, which does not read the members code and targetIp.
    jobThread = QThread::create([this, job]() { runJob(job); });
    jobThread->setObjectName(QStringLiteral("kv-controljob"));
    jobThread->start(QThread::InheritPriority);
}

void ConnectDeviceHelper::runJob(const Job &job)
{
    switch (job.kind) {
    case JobKind::Address:
        doConnectDeviceIP(job);
        break;
    case JobKind::LetterCode:
        doConnectDevice8BitLetter(job);
        break;
    case JobKind::Pin:
        doConnectDevice6BitDigital(job);
        break;
    case JobKind::CheckPassword:
        doCheckPassword(job);
        break;
    case JobKind::ExtraInfo:
        doGetExtraInfor(job);
        break;
    }
}

void ConnectDeviceHelper::doConnectDeviceIP(const Job &job)
{
    // 0 means no connection, 1 connected, 2 connected to a receiver that reports the password
    // feature.
    int result = 0;
    QString name;
    {
        QTcpSocket socket;
        if (!connectText(socket, job.targetIp, 2000)) {
            LOG_DEBUG() << "connect to 8121 error ip:" << job.targetIp;
        } else {
            LOG_DEBUG() << "start get server info...";
            result = 1;
            QString feature;
            const QString reported = readServerInfo(socket, &feature);
            // Without a feature text the result stays 1 and the name stays empty, even if one was
            // read.
            if (!feature.isEmpty()) {
                result =
                    ReceiverFeature::hasPasswordFeature(ReceiverFeature::parse(feature)) ? 2 : 1;
                name = reported;
            }
        }
    }
    // The socket was closed at the end of the block above, and busy is cleared before the signal,
    // so a request made in answer to the result is not dropped.
    busy = false;
    emit connectResultSignal(result, name);
}

void ConnectDeviceHelper::doConnectDevice8BitLetter(const Job &job)
{
    int result = 0;
    QString name;
    {
        QTcpSocket socket;
        if (connectText(socket, job.targetIp, 4000)) {
            // The code goes first; the name is read on the same connection only once the code was
            // accepted. Result 0 covers both no connection and a refused code.
            if (checkText(socket, job.code, 4000)) {
                result = 1;
                name = readServerInfo(socket);
            } else {
                LOG_DEBUG() << "get password error!";
            }
        }
    }
    busy = false;
    emit connectResultSignal(result, job.targetIp, name);
}

void ConnectDeviceHelper::doConnectDevice6BitDigital(const Job &job)
{
    int result = 0;
    QString name;
    QString address = job.targetIp;
    const QStringList candidates =
        pinCandidateAddresses(job.code, HardInfoManager::getPhysicalIps());
    // Candidates are tried one after another until one accepts the PIN. Three that do not connect
    // can use 3 x 3000 ms = 9 s before result 0 is reported.
    for (const QString &candidate : candidates) {
        address = candidate;
        LOG_DEBUG() << "slipce ip is::" << candidate;
        // A fresh socket per candidate: the previous one is closed here.
        QTcpSocket socket;
        if (!connectText(socket, candidate, 3000)) {
            continue;
        }
        if (checkText(socket, job.code, 3000)) {
            result = 1;
            name = readServerInfo(socket);
            break;
        }
        LOG_DEBUG() << "get password error!";
    }
    busy = false;
    // After a failure, address is the last candidate tried, whether or not it answered.
    emit connectResultSignal(result, address, name);
}

void ConnectDeviceHelper::doCheckPassword(const Job &job)
{
    int result = 0;
    {
        QTcpSocket socket;
        if (connectText(socket, job.targetIp, 3000)) {
            if (checkText(socket, job.code, 3000)) {
                result = 1;
            } else {
                LOG_DEBUG() << "get password error!";
            }
        }
    }
    busy = false;
    emit checkPsResultSignal(result);
}

void ConnectDeviceHelper::doGetExtraInfor(const Job &job)
{
    QString text;
    {
        QTcpSocket socket;
        if (connectText(socket, job.targetIp, 3000)) {
            ReceiverTextChannel::sendCommand(socket, ReceiverTextCommand::getServerInfo());
            const QString reply =
                ReceiverTextChannel::readReply(socket, 3000, ReplyKind::JsonObject);
            const QJsonDocument document = parseJsonDocument(reply.toUtf8());
            const QJsonObject object = document.object();
            // The text stays empty when the connection, the reply or the member is missing; the
            // signal is sent all the same.
            if (document.isObject() && object.contains(QStringLiteral("extraInfo"))) {
                text = object.value(QStringLiteral("extraInfo")).toVariant().toString();
                // Removes double quotes anywhere in the value, not only an outer pair: "a"b"
                // becomes ab.
                text.remove(QLatin1Char('"'));
                LOG_DEBUG() << "ConnectDeviceHelper::doGetExtraInfor"
                            << " get extraInfo " << text;
            }
        }
    }
    busy = false;
    emit getExtraInfoSignal(text);
}
