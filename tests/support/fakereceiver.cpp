/*
 * Builds one receiver out of separate fake servers and keeps what they tell the client in step
 * with each other. start() creates the parts, starts heartbeat and moderator first, writes their
 * real ports into the text channel's replies, and only then opens the text channel and the
 * optional parts. The first failure leaves its reason in m_error, skips the remaining steps and
 * takes everything down through stop(). setOptions() rebuilds the same replies later without
 * restarting a server.
 */
#include "tests/support/fakereceiver.h"

#include <QJsonDocument>

namespace
{
// Feature bits of the server information (see ReceiverFeature).
constexpr quint32 kPasswordBit = 1u << 6;
constexpr quint32 kProVersionBit = 1u << 8;
constexpr quint32 kWindowsBit = 1u << 9;
constexpr quint32 kModeratorBit = 1u << 20;
constexpr quint32 kPreviewV2Bit = 1u << 21;
constexpr quint32 kDynamicPortBit = 1u << 28;
constexpr quint16 kInputPort = 52020;
constexpr quint16 kHeartbeatPort = 51060;
constexpr quint16 kModeratorPort = 57395;
} // namespace

FakeReceiver::FakeReceiver(const QString &address) : m_address(address) {}

FakeReceiver::~FakeReceiver()
{
    stop();
}

// The bits are sent as hexadecimal text without a prefix: with the default options, bits 28, 20
// and 8 give "10100100".
QByteArray FakeReceiver::serverInfo(const Options &options)
{
    // Every fake reports its ports, so the client finds the ephemeral ones.
    quint32 feature = kDynamicPortBit;
    feature |= options.password ? kPasswordBit : 0;
    feature |= options.proVersion ? kProVersionBit : 0;
    feature |= options.windows ? kWindowsBit : 0;
    feature |= options.moderator ? kModeratorBit : 0;
    feature |= options.previewV2 ? kPreviewV2Bit : 0;
    // The extra members go in first, so a "name" or "feature" among them is overwritten by the two
    // inserts below.
    QJsonObject info = options.extraInfo;
    info.insert(QStringLiteral("name"), options.name);
    info.insert(QStringLiteral("feature"), QString::number(feature, 16));
    return QJsonDocument(info).toJson(QJsonDocument::Compact);
}

// Needs all three channel servers to exist, and heartbeat and moderator to be listening already,
// since their port() values go into the report.
void FakeReceiver::updateReplies()
{
    m_text->setServerInfo(serverInfo(m_options));
    m_text->setPasswordConfigReply(FakeReply::text(m_options.password ? "password" : "nopwd"));
    QJsonObject ports;
    // The key is the port number the client knows, the value the port where the fake really
    // listens. With fixedChannelPorts the two are equal.
    ports.insert(QStringLiteral("51060"), int(m_heartbeat->port()));
    ports.insert(QStringLiteral("57395"), int(m_moderator->port()));
    QJsonObject report;
    report.insert(QStringLiteral("hasChanged"), true);
    report.insert(QStringLiteral("ports"), ports);
    const QByteArray json = QJsonDocument(report).toJson(QJsonDocument::Compact);
    m_portReport = QString::fromUtf8(json);
    m_text->setPortReportReply(FakeReply::text(json));
}

// Before start() this only stores the options, and start() replaces them with its own. While
// running it changes replies only: no part is started or stopped.
void FakeReceiver::setOptions(const Options &options)
{
    m_options = options;
    if (m_text) {
        updateReplies();
    }
}

bool FakeReceiver::start(const Options &options)
{
    stop();
    m_options = options;
    m_error.clear();
    m_heartbeat = std::make_unique<FakeHeartbeatServer>(
        m_address, options.fixedChannelPorts ? kHeartbeatPort : 0);
    m_moderator = std::make_unique<FakeModeratorServer>(
        m_address, options.fixedChannelPorts ? kModeratorPort : 0);
    m_text = std::make_unique<FakeTextChannelReceiver>(m_address);
    if (!m_heartbeat->start()) {
        m_error = QStringLiteral("heartbeat server did not start");
    } else if (!m_moderator->start()) {
        m_error = QStringLiteral("moderator server did not start");
    } else {
        // Replies are in place before the text channel listens, so even the first client gets the
        // right ports.
        updateReplies();
        if (!m_text->start()) {
            m_error = QStringLiteral("text channel: ") + m_text->errorString();
        }
    }
    if (m_error.isEmpty() && options.session) {
        m_session = std::make_unique<FakeSessionReceiver>();
        if (!m_session->start(m_address, FakeSessionReceiver::Options())) {
            m_error = QStringLiteral("session receiver did not start");
        }
    }
    if (m_error.isEmpty() && options.audio) {
        m_audio = std::make_unique<FakeAudioReceiver>();
        if (!m_audio->bind(m_address.toString())) {
            m_error = QStringLiteral("audio port not bound");
        }
    }
    if (m_error.isEmpty() && options.input) {
        m_input = std::make_unique<FakeInputReceiver>();
        if (!m_input->listen(m_address, kInputPort)) {
            m_error = QStringLiteral("input port not bound");
        }
    }
    if (!m_error.isEmpty()) {
        // stop() leaves m_error alone, so the reason can still be read after a failed start.
        stop();
        return false;
    }
    return true;
}

// Each part is tested for null, so this also works after a partial start and when called twice.
void FakeReceiver::stop()
{
    m_input.reset();
    m_audio.reset();
    if (m_session) {
        m_session->stop();
        m_session.reset();
    }
    if (m_text) {
        m_text->stop();
        m_text.reset();
    }
    if (m_moderator) {
        m_moderator->stop();
        m_moderator.reset();
    }
    if (m_heartbeat) {
        m_heartbeat->stop();
        m_heartbeat.reset();
    }
}
