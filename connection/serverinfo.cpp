/*
 * Turns the receiver's JSON reply into a ServerInfo and answers yes-or-no questions about its
 * feature word. parseServerInfo settles the product type first, then requires a name and a
 * feature, and passes the feature text through ReceiverFeature::parse. The resulting number is
 * what the has...Feature tests take. Nothing is kept between calls.
 */
#include "connection/serverinfo.h"

#include "core/jsontext.h"
#include "core/loghub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QVariantMap>

namespace ReceiverFeature
{

std::int32_t parse(const QString &text)
{
    // A failed conversion gives 0, so every feature test then answers false.
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    return ok ? value : 0;
}

namespace
{
// Shifts as unsigned, so a negative word brings in no sign bits. With 0x140, bits 8 and 6 are set
// and bit 9 is not.
bool bit(std::int32_t feature, int index)
{
    return (static_cast<std::uint32_t>(feature) >> index) & 1u;
}
} // namespace

bool hasPasswordFeature(std::int32_t feature)
{
    return bit(feature, 6);
}
bool hasProVersionFeature(std::int32_t feature)
{
    LOG_DEBUG() << "the hex is :::" << feature;
    return bit(feature, 8);
}
bool hasWindowsFeature(std::int32_t feature)
{
    return bit(feature, 9);
}
bool hasModeratorFeature(std::int32_t feature)
{
    return bit(feature, 20);
}
bool hasPreviewV2Feature(std::int32_t feature)
{
    return bit(feature, 21);
}
bool hasDynamicPortFeature(std::int32_t feature)
{
    return bit(feature, 28);
}

} // namespace ReceiverFeature

std::optional<ServerInfo> parseServerInfo(const QString &reply, ServerInfoError *error)
{
    auto fail = [error](ServerInfoError reason) {
        if (error) {
            *error = reason;
        }
        return std::optional<ServerInfo>();
    };
    // Cleared up front, so a reason left from an earlier call does not outlive a success.
    if (error) {
        *error = ServerInfoError::None;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = parseJsonDocument(reply.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return fail(ServerInfoError::NotAnObject);
    }
    // As variants, a flag sent as 1, "1" or true reads as 1 through toInt.
    const QVariantMap map = document.object().toVariantMap();
    const QChar quote(QLatin1Char('"'));

    // Later tests win over earlier ones.
    ServerInfo info;
    // Matched by substring; without this member the type stays Unknown unless a test below sets
    // it.
    if (map.contains(QStringLiteral("productType"))) {
        const QString product = map.value(QStringLiteral("productType")).toString().remove(quote);
        LOG_DEBUG() << "the productType " << product;
        if (product.contains(QStringLiteral("KreldaDUV B2B"))) {
            info.productType = 0;
        } else if (product.contains(QStringLiteral("KreldaZAD E2V"))) {
            info.productType = 1;
        } else {
            info.productType = -1;
        }
    }
    if (map.contains(QStringLiteral("lite")) && map.value(QStringLiteral("lite")).toInt() == 1) {
        LOG_DEBUG() << "the productType "
                    << "lite";
        info.productType = 2;
    }
    // With both "lite" 1 and "versionFeature" 2, the 2 set above becomes 3.
    if (map.contains(QStringLiteral("versionFeature")) &&
        map.value(QStringLiteral("versionFeature")).toInt() == 2) {
        LOG_DEBUG() << "the productType "
                    << "basic";
        info.productType = 3;
    }
    // Compared whole and case-sensitively, and being last it overrides every type set above.
    if (map.contains(QStringLiteral("flavor")) &&
        map.value(QStringLiteral("flavor")).toString() == QStringLiteral("sorvet")) {
        LOG_DEBUG() << "the productType "
                    << "sorvet";
        info.productType = 4;
    }

    // Only presence is tested: an empty name passes, and an unreadable feature becomes 0 rather
    // than an error.
    if (!map.contains(QStringLiteral("name")) || !map.contains(QStringLiteral("feature"))) {
        return fail(ServerInfoError::MissingNameOrFeature);
    }
    info.name = map.value(QStringLiteral("name")).toString().remove(quote);
    // Quotes must go before parsing, since one left in would make the conversion fail and the word
    // 0.
    info.featureText = map.value(QStringLiteral("feature")).toString().remove(quote);
    info.feature = ReceiverFeature::parse(info.featureText);
    info.hasComplexNetworkSupport = map.contains(QStringLiteral("complexNetworkSupport")) &&
                                    map.value(QStringLiteral("complexNetworkSupport")).toInt() == 1;
    info.hasTvMirrorCrossNetworkMode =
        map.contains(QStringLiteral("tvMirrorCrossNetworkMode")) &&
        map.value(QStringLiteral("tvMirrorCrossNetworkMode")).toInt() == 1;
    return info;
}
