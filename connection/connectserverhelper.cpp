/*
 * Carries one connection attempt from the user's request to a signal that describes the receiver.
 * An entry slot checks the request and fills an Attempt, startWorker runs it on a new thread, and
 * the worker talks to the receiver over a blocking socket and produces an Outcome. The Outcome is
 * queued back to the object's own thread, where finishAttempt clears the busy state and emits the
 * result. The two threads share the cancel flag of the attempt; the port table and the main window
 * settings are filled by the worker before its result is queued.
 */
#include "connection/connectserverhelper.h"

#include "connection/connectioncodes.h"
#include "connection/protocolconstants.h"
#include "connection/receivertextchannel.h"
#include "connection/serverinfo.h"
#include "connection/socketporttool.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/mainwindowsettings.h"
#include "platform/hardinfomanager.h"

#include <QTcpSocket>
#include <QThread>

#include <memory>

namespace
{

using ReceiverTextChannel::ReplyKind;

// Compared with >=, so requests pass at counts 0 to 4 and are refused from 5 on, until
// resetConnectFailedCount sets the count back to 0.
constexpr int kFailedLimit = 5;

// A secret typed by the user goes to the log as its length only.
QString masked(const QString &secret)
{
    return QStringLiteral("*** (%1 characters)").arg(secret.size());
}

// The acquire load pairs with the release store in cancelConnectEvent. The flag is only polled, so
// a worker notices a cancel at its next check.
bool cancelledNow(const std::atomic_bool *cancelled)
{
    return cancelled->load(std::memory_order_acquire);
}

// Connects by address object only: a text that is not a dotted quad is never
// handed to a name lookup.
bool connectToText(QTcpSocket &socket, const QString &address, int waitMs,
                   const std::atomic_bool *cancelled)
{
    const std::optional<QHostAddress> host = parseIpv4(address);
    if (!host) {
        return false;
    }
    return ReceiverTextChannel::connectTo(socket, *host, waitMs, cancelled,
                                          ProtocolConstants::kTextChannelPort);
}

// The socket of one attempt: made and closed on the worker's thread.
struct SocketCloser {
    // Runs on every way out of a worker function, early returns included. abort drops the
    // connection at once and discards unsent data, and the direct delete needs no event loop,
    // which the worker thread does not run.
    void operator()(QTcpSocket *socket) const
    {
        socket->abort();
        delete socket;
    }
};
using AttemptSocket = std::unique_ptr<QTcpSocket, SocketCloser>;

} // namespace

ConnectServerHelper::ConnectServerHelper(QObject *parent) : QObject(parent) {}

// The thread that makes the first call becomes the object's thread, and finishAttempt is queued to
// that thread. The first call therefore belongs on the GUI thread.
ConnectServerHelper *ConnectServerHelper::instance()
{
    // A function-local static is created once even when first calls race;
    // it is never destroyed, so it outlives every caller.
    static ConnectServerHelper *const helper = new ConnectServerHelper;
    return helper;
}

void ConnectServerHelper::resetConnectFailedCount()
{
    m_failedCount = 0;
    LOG_DEBUG() << "ConnectServerHelper::resetConnectFailedCount" << m_failedCount;
}

// Called once the result of an attempt is known, so it relies on m_attemptFromList still
// describing that attempt. The entry slots write the member only after their busy check, which
// keeps a refused request from changing it.
void ConnectServerHelper::countFailedTypedAttempt()
{
    // A listed receiver is no guess at a code: its press never locks out.
    if (!m_attemptFromList) {
        setConnectFailedCountAdd();
    }
}

void ConnectServerHelper::setConnectFailedCountAdd()
{
    ++m_failedCount;
    LOG_DEBUG() << "ConnectServerHelper::setConnectFailedCountAdd" << m_failedCount;
}

void ConnectServerHelper::showIPConnectHistory(const QString &text)
{
    emit showIPConnectHistorySignal(text);
}

void ConnectServerHelper::hideIPConnectHistory()
{
    emit hideIPConnectHistorySignal();
}

// Returns true when the caller must give up. Callers ask before they emit a signal, reset the
// ports or write a member, because each of these would disturb the running attempt.
bool ConnectServerHelper::refuseWhileBusy(const char *entry)
{
    if (!m_busy) {
        return false;
    }
    // The running attempt keeps its request, its cancel flag and the port
    // table it is filling.
    LOG_DEBUG() << entry << "refused: a connection attempt is still running";
    return true;
}

void ConnectServerHelper::on_btn_enter_clicked(QString pincode, bool formDeviceList)
{
    if (m_failedCount >= kFailedLimit) {
        LOG_DEBUG() << "on_btn_enter_clicked error count" << m_failedCount;
        emit connectLimitSignal();
        return;
    }
    if (refuseWhileBusy("on_btn_enter_clicked")) {
        return;
    }
    emit connecttingSignal();
    socketPortTool::instance()->resetPorts();

    // Kept in a member as well as in the request, because countFailedTypedAttempt needs it after
    // the Attempt is gone.
    m_attemptFromList = formDeviceList;
    Attempt attempt;
    attempt.typedText = pincode;
    switch (classifyTypedText(pincode)) {
    case TypedTextKind::LetterCode:
        attempt.kind = AttemptKind::LetterCode;
        attempt.address = letterCodeToIp(pincode.toUpper());
        break;
    case TypedTextKind::Pin:
        attempt.kind = AttemptKind::Pin;
        // Only the last two octets, such as "5.20", which is no address to connect to. It serves
        // the masked log line below; connectByPin builds its full candidates from typedText.
        attempt.address = pinCodeToIpTail(pincode);
        break;
    case TypedTextKind::Address:
        // The dereference below depends on classifyTypedText answering Address only for text that
        // parseIpv4 accepts. If the two checks ever drift apart, it would read an empty optional.
        attempt.kind = AttemptKind::Address;
        // The canonical dotted quad: " 010.0.0.1" is reported as "10.0.0.1".
        attempt.address = parseIpv4(pincode)->toString();
        // True only for an address typed by hand. It travels with the attempt to
        // connect_device_signal and also decides whether connectByAddress masks the address in its
        // log line.
        attempt.byIp = !formDeviceList;
        break;
    case TypedTextKind::Invalid:
        // connecttingSignal has already gone out, so connectFinishSignal has to follow here too.
        // No worker was started and m_busy is still false, so the next request is accepted at
        // once.
        emit signalIPError();
        emit connectFinishSignal();
        return;
    }
    // What the person typed into the field, and the address a code stands
    // for, stay out of the log until a receiver answers there; a row of the
    // receiver list names an address that is already known.
    LOG_DEBUG() << "ip is " << (formDeviceList ? attempt.address : masked(attempt.address));
    LOG_DEBUG() << "pincode " << (formDeviceList ? pincode : masked(pincode));
    startWorker(attempt);
}

void ConnectServerHelper::on_clicked_connect_device(QString ip, QString name, QString sn)
{
    Q_UNUSED(name);
    Q_UNUSED(sn);
    // Tested here as well as in on_btn_enter_clicked, since the port reset below would otherwise
    // happen for a press that is then refused.
    if (m_failedCount >= kFailedLimit) {
        LOG_DEBUG() << "on_btn_enter_clicked error count" << m_failedCount;
        emit connectLimitSignal();
        return;
    }
    if (refuseWhileBusy("on_clicked_connect_device")) {
        return;
    }
    socketPortTool::instance()->resetPorts();
    // A row takes the same path as typed text, so its ip is classified again. The true argument
    // leaves byIp false, lets the address appear in the log and keeps a failure out of the
    // lock-out count.
    on_btn_enter_clicked(ip, true);
}

void ConnectServerHelper::startConnectByCmd(QString ip, QString name)
{
    if (refuseWhileBusy("startConnectByCmd")) {
        return;
    }
    emit connecttingSignal();
    m_attemptFromList = false;
    Attempt attempt;
    // The text is not classified: a launch command is handled as an address even if it looks like
    // a code. Text that is no dotted quad fails in connectToText on the worker and ends as
    // signalGetServerInforError.
    attempt.kind = AttemptKind::Command;
    attempt.address = ip.trimmed();
    attempt.typedText = name;
    startWorker(attempt);
}

// Only raises the flag and returns without waiting. The helper stays busy until the worker has
// noticed and finishAttempt has run, so a request made right after a cancel can still be refused.
void ConnectServerHelper::cancelConnectEvent()
{
    if (m_currentCancel) {
        m_currentCancel->store(true, std::memory_order_release);
    }
}

void ConnectServerHelper::startWorker(Attempt attempt)
{
    // Busy and the cancel flag are set here, on the GUI thread, before the
    // worker exists; the worker only reads its own copy of the request.
    m_busy = true;
    // A new flag for each attempt: reusing one would let a late cancel hit the next attempt, or a
    // reset revive a cancelled one. Shared ownership keeps it alive for whichever side lets go
    // last.
    attempt.cancelled = std::make_shared<std::atomic_bool>(false);
    m_currentCancel = attempt.cancelled;

    // The lambda holds its own copy of the attempt but a bare pointer to the helper, which is
    // valid because the instance is never destroyed.
    QThread *thread = QThread::create([this, attempt] {
        switch (attempt.kind) {
        case AttemptKind::Address:
            doConnectDeviceIP(attempt);
            break;
        case AttemptKind::Command:
            doConnectDeviceByCmd(attempt);
            break;
        case AttemptKind::LetterCode:
            doConnectDevice8BitLetter(attempt);
            break;
        case AttemptKind::Pin:
            doConnectDevice6BitDigital(attempt);
            break;
        }
    });
    thread->setObjectName(QStringLiteral("kv-connect"));
    // No member keeps the thread pointer, so this connection is what frees the thread object.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void ConnectServerHelper::finishAttempt(const Attempt &attempt, const Outcome &outcome)
{
    // Runs on the GUI thread, after the worker closed its socket.
    m_busy = false;
    // From here on cancelConnectEvent finds no flag and does nothing until another attempt starts.
    if (m_currentCancel == attempt.cancelled) {
        m_currentCancel.reset();
    }
    // Cancels arrive on this same thread, so one made after the worker queued its result, but
    // before this call, still suppresses it. Not even connectFinishSignal is sent, so whoever
    // cancels must restore the interface.
    if (cancelledNow(attempt.cancelled.get())) {
        return; // a cancelled attempt reports nothing at all
    }
    // Set before the signal, so that a directly connected slot already reads the value for this
    // receiver through lastFoundWithoutServerInfo.
    m_lastWithoutServerInfo = outcome.found && outcome.withoutServerInfo;
    if (outcome.found) {
        emit connect_device_signal(
            outcome.ip, outcome.isModeratorPro, outcome.name, outcome.havePassword, attempt.byIp,
            outcome.isPreviewV2, outcome.isProVsion, outcome.pincode,
            attempt.kind == AttemptKind::Command, outcome.isWindows, outcome.productType);
    } else if (outcome.error) {
        emit signalGetServerInforError();
    }
    // Follows success and error alike, and is the only signal when an outcome is neither found nor
    // error, as with server information that lacks a member.
    emit connectFinishSignal();
}

void ConnectServerHelper::doConnectDeviceIP(const Attempt &attempt)
{
    const Outcome outcome = connectByAddress(attempt, false);
    // Passing this as context makes the lambda run on the helper's thread. It copies attempt and
    // outcome, because the worker's stack is gone by the time it runs.
    QMetaObject::invokeMethod(
        this, [this, attempt, outcome] { finishAttempt(attempt, outcome); }, Qt::QueuedConnection);
}

void ConnectServerHelper::doConnectDeviceByCmd(const Attempt &attempt)
{
    const Outcome outcome = connectByAddress(attempt, true);
    QMetaObject::invokeMethod(
        this, [this, attempt, outcome] { finishAttempt(attempt, outcome); }, Qt::QueuedConnection);
}

void ConnectServerHelper::doConnectDevice8BitLetter(const Attempt &attempt)
{
    const Outcome outcome = connectByLetterCode(attempt);
    QMetaObject::invokeMethod(
        this, [this, attempt, outcome] { finishAttempt(attempt, outcome); }, Qt::QueuedConnection);
}

void ConnectServerHelper::doConnectDevice6BitDigital(const Attempt &attempt)
{
    const Outcome outcome = connectByPin(attempt);
    QMetaObject::invokeMethod(
        this, [this, attempt, outcome] { finishAttempt(attempt, outcome); }, Qt::QueuedConnection);
}

// Fills only what the server information tells. error and withoutServerInfo stay false, and each
// caller sets havePassword and, for codes, pincode afterwards.
ConnectServerHelper::Outcome ConnectServerHelper::describe(const QString &ip,
                                                           const ServerInfo &info)
{
    Outcome outcome;
    outcome.found = true;
    outcome.ip = ip;
    outcome.name = info.name;
    outcome.isModeratorPro = ReceiverFeature::hasModeratorFeature(info.feature);
    outcome.isPreviewV2 = ReceiverFeature::hasPreviewV2Feature(info.feature);
    outcome.isProVsion = ReceiverFeature::hasProVersionFeature(info.feature);
    outcome.isWindows = ReceiverFeature::hasWindowsFeature(info.feature);
    outcome.productType = info.productType;
    return outcome;
}

void ConnectServerHelper::getDynamicPort(QTcpSocket &socket, const std::atomic_bool *cancelled)
{
    ReceiverTextChannel::sendCommand(socket, ReceiverTextCommand::getListenedPort());
    const QString reply =
        ReceiverTextChannel::readReply(socket, 2000, ReplyKind::JsonObject, QString(), cancelled);
    LOG_DEBUG() << "ConnectServerHelper::getDynamicPort"
                << "rect content" << reply;
    if (cancelledNow(cancelled)) {
        return; // the table stays as reset for the next attempt
    }
    // Any reply is handed on as it came, including an empty one when the receiver sent nothing in
    // time.
    socketPortTool::instance()->pausePortJson(reply);
}

void ConnectServerHelper::applyServerInfo(QTcpSocket &socket, const ServerInfo &info,
                                          bool logDynamicPort, const std::atomic_bool *cancelled)
{
    // The port query uses the connection that is still open, so this must run before the socket
    // goes out of scope. Receivers without the feature are not asked and the port table keeps its
    // content.
    const bool dynamicPorts = ReceiverFeature::hasDynamicPortFeature(info.feature);
    if (dynamicPorts) {
        getDynamicPort(socket, cancelled);
        if (logDynamicPort) {
            LOG_DEBUG() << "ConnectServerHelper::doConnectDeviceIP"
                        << " dynamicPort " << dynamicPorts << " feature " << info.featureText;
        }
    }
    // The settings below are shared by the whole program, so a cancelled attempt leaves them as
    // they were.
    if (cancelledNow(cancelled)) {
        return;
    }
    MainWindowSettings::setComplexNetworkSupport(info.hasComplexNetworkSupport ? 1 : 0);
    LOG_DEBUG() << "Server Connect Complex Network Support"
                << MainWindowSettings::getComplexNetworkSupport();
    MainWindowSettings::setTvmirrorCrossNetworkMode(info.hasTvMirrorCrossNetworkMode ? 1 : 0);
    LOG_DEBUG() << "Server Connect Tvmirror Cross Network"
                << MainWindowSettings::isTvMirrorCrossNetworkMode();
}

ConnectServerHelper::Outcome ConnectServerHelper::connectByAddress(const Attempt &attempt,
                                                                   bool byCmd)
{
    const std::atomic_bool *cancelled = attempt.cancelled.get();
    Outcome outcome;
    AttemptSocket socket(new QTcpSocket);
    if (!connectToText(*socket, attempt.address, 2000, cancelled)) {
        LOG_DEBUG() << "connect to 8121 error ip:"
                    << (attempt.byIp ? masked(attempt.address) : attempt.address);
        // A cancel during the connect also ends here; finishAttempt then drops the error without a
        // signal.
        outcome.error = true;
        return outcome;
    }
    LOG_DEBUG() << (byCmd ? "start get server info by cmd..."
                          : "start get server info by DeviceIP...");

    // Asked before the server information so that a receiver which answers only this question can
    // still be reported. Its reply matters only then; otherwise the feature value decides
    // havePassword.
    ReceiverTextChannel::sendCommand(*socket, ReceiverTextCommand::getPasswordConfig());
    const QString passwordReply = ReceiverTextChannel::readReply(
        *socket, 2000, ReplyKind::Keyword, QStringLiteral("password"), cancelled);
    LOG_DEBUG() << (byCmd ? "ps content by cmd" : "ps content by DeviceIP") << passwordReply;
    const bool passwordAnswer =
        !passwordReply.isEmpty() && passwordReply.contains(QStringLiteral("password"));
    if (cancelledNow(cancelled)) {
        return outcome;
    }

    ReceiverTextChannel::sendCommand(*socket, ReceiverTextCommand::getServerInfo(false));
    const QString infoReply =
        ReceiverTextChannel::readReply(*socket, 2000, ReplyKind::JsonObject, QString(), cancelled);
    LOG_DEBUG() << (byCmd ? "rect content by cmd" : "ret content by DeviceIP") << infoReply;
    if (cancelledNow(cancelled)) {
        return outcome;
    }

    if (infoReply.isEmpty()) {
        if (passwordReply.isEmpty()) {
            // Accepting a connection and never saying a word is not what a
            // receiver does.
            LOG_DEBUG() << "no answer from" << attempt.address << "on 8121";
            outcome.error = true;
            return outcome;
        }
        outcome.found = true;
        outcome.ip = attempt.address;
        outcome.name = tr("unknow device");
        outcome.havePassword = passwordAnswer;
        outcome.isProVsion = true;
        outcome.isWindows = true;
        outcome.productType = -1;
        outcome.withoutServerInfo = true;
        return outcome;
    }

    ServerInfoError reason = ServerInfoError::None;
    const std::optional<ServerInfo> info = parseServerInfo(infoReply, &reason);
    if (!info) {
        // An answer that is no JSON object at all is reported; one that lacks
        // a member ends the attempt quietly, as receivers may rely on.
        outcome.error = reason == ServerInfoError::NotAnObject;
        return outcome;
    }
    applyServerInfo(*socket, *info, !byCmd, cancelled);
    // Replaces the whole outcome, and the password state has to be set after it or it would be
    // lost.
    outcome = describe(attempt.address, *info);
    outcome.havePassword = ReceiverFeature::hasPasswordFeature(info->feature);
    return outcome;
}

ConnectServerHelper::Outcome ConnectServerHelper::connectByLetterCode(const Attempt &attempt)
{
    const std::atomic_bool *cancelled = attempt.cancelled.get();
    Outcome outcome;
    // Each early return below reports this error. Success clears it without naming it, because
    // describe returns a fresh Outcome whose error is false.
    outcome.error = true; // unless a receiver is found
    AttemptSocket socket(new QTcpSocket);
    if (!connectToText(*socket, attempt.address, 4000, cancelled)) {
        return outcome;
    }
    // The code is also sent as the password: an address that merely accepts the connection does
    // not count until its reply contains "success".
    ReceiverTextChannel::sendCommand(*socket,
                                     ReceiverTextCommand::checkPassword(attempt.typedText));
    const QString checkReply = ReceiverTextChannel::readReply(*socket, 4000, ReplyKind::Keyword,
                                                              QStringLiteral("success"), cancelled);
    LOG_DEBUG() << "check by 8BitLetter" << checkReply;
    if (cancelledNow(cancelled)) {
        return outcome;
    }
    if (!checkReply.contains(QStringLiteral("success"))) {
        LOG_DEBUG() << "get password error!";
        return outcome;
    }
    LOG_DEBUG() << "start get server info by 8BitLetter...";
    ReceiverTextChannel::sendCommand(*socket, ReceiverTextCommand::getServerInfo(true));
    const QString infoReply =
        ReceiverTextChannel::readReply(*socket, 4000, ReplyKind::JsonObject, QString(), cancelled);
    LOG_DEBUG() << "ret content by 8BitLetter" << infoReply;
    if (infoReply.isEmpty() || cancelledNow(cancelled)) {
        return outcome;
    }
    const std::optional<ServerInfo> info = parseServerInfo(infoReply);
    if (!info) {
        return outcome;
    }
    applyServerInfo(*socket, *info, false, cancelled);
    outcome = describe(attempt.address, *info);
    outcome.havePassword = false;
    // The accepted code goes out with connect_device_signal, and havePassword is false because the
    // check above has already passed.
    outcome.pincode = attempt.typedText;
    return outcome;
}

ConnectServerHelper::Outcome ConnectServerHelper::connectByPin(const Attempt &attempt)
{
    const std::atomic_bool *cancelled = attempt.cancelled.get();
    Outcome outcome;
    outcome.error = true; // unless a receiver is found
    // With no usable local address the list is empty, the loop is skipped and the preset error is
    // returned without a connection being tried.
    const QStringList candidates =
        pinCandidateAddresses(attempt.typedText, HardInfoManager::getPhysicalIps());
    int candidateNumber = 0;
    // Candidates are tried one after another and the first that passes every step wins. Connect
    // waits add up: two addresses that never answer can take 2 x 3000 ms = 6 seconds.
    for (const QString &candidate : candidates) {
        if (cancelledNow(cancelled)) {
            break;
        }
        // The candidates spell the PIN: their number in the list only.
        LOG_DEBUG() << "slipce ip is::" << ++candidateNumber << "of" << candidates.size();
        // Each candidate gets its own connection; the previous one is closed
        // when its socket goes out of scope.
        AttemptSocket socket(new QTcpSocket);
        if (!connectToText(*socket, candidate, 3000, cancelled)) {
            continue;
        }
        ReceiverTextChannel::sendCommand(*socket,
                                         ReceiverTextCommand::checkPassword(attempt.typedText));
        const QString checkReply = ReceiverTextChannel::readReply(
            *socket, 3000, ReplyKind::Keyword, QStringLiteral("success"), cancelled);
        LOG_DEBUG() << (checkReply.isEmpty() ? "false" : "true");
        LOG_DEBUG() << "check by 6BitDigital" << checkReply;
        if (cancelledNow(cancelled)) {
            break;
        }
        if (!checkReply.contains(QStringLiteral("success"))) {
            LOG_DEBUG() << "get password error!";
            // A refused PIN does not end the attempt, since another host may simply hold this
            // address in one of the networks.
            continue;
        }
        LOG_DEBUG() << "start get server info by 6BitDigital...";
        ReceiverTextChannel::sendCommand(*socket, ReceiverTextCommand::getServerInfo(true));
        const QString infoReply = ReceiverTextChannel::readReply(
            *socket, 4000, ReplyKind::JsonObject, QString(), cancelled);
        LOG_DEBUG() << "ret content by 6BitDigital" << infoReply;
        if (infoReply.isEmpty() || cancelledNow(cancelled)) {
            // After a cancel this leads to the check at the top of the loop, which ends it before
            // another connection is opened; after the last candidate the loop just ends.
            continue;
        }
        const std::optional<ServerInfo> info = parseServerInfo(infoReply);
        if (!info) {
            continue;
        }
        applyServerInfo(*socket, *info, false, cancelled);
        outcome = describe(candidate, *info);
        outcome.havePassword = false;
        outcome.pincode = attempt.typedText;
        return outcome;
    }
    return outcome;
}
