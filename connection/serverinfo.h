#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The receiver's feature word: the "feature" member of its server
// information, hexadecimal digits read as a signed 32-bit number. A text that
// does not parse or does not fit (0x80000000 and above) reads as 0.
namespace ReceiverFeature
{
std::int32_t parse(const QString &text);
bool hasPasswordFeature(std::int32_t feature);    // bit 6: asks for a password
bool hasProVersionFeature(std::int32_t feature);  // bit 8: professional edition
bool hasWindowsFeature(std::int32_t feature);     // bit 9: runs on Windows
bool hasModeratorFeature(std::int32_t feature);   // bit 20: moderator channel
bool hasPreviewV2Feature(std::int32_t feature);   // bit 21: second preview version
bool hasDynamicPortFeature(std::int32_t feature); // bit 28: answers getListenedPort
} // namespace ReceiverFeature

// Product types of a receiver: -1 unknown, 0 and 1 the two partner
// television lines, 2 lite, 3 basic, 4 partner flavour.
namespace ReceiverProductType
{
constexpr int Unknown = -1;
}

// The members of the receiver's answer to getServerInfo that the client uses.
struct ServerInfo {
    QString name;        // double quotes removed
    QString featureText; // double quotes removed
    std::int32_t feature = 0;
    int productType = ReceiverProductType::Unknown;
    bool hasComplexNetworkSupport = false;    // "complexNetworkSupport" is 1
    bool hasTvMirrorCrossNetworkMode = false; // "tvMirrorCrossNetworkMode" is 1
};

enum class ServerInfoError { None, NotAnObject, MissingNameOrFeature };

// Reads a reply (already cut at its first NUL). Empty result with the reason
// when the reply is not one JSON object or lacks "name" or "feature".
std::optional<ServerInfo> parseServerInfo(const QString &reply, ServerInfoError *error = nullptr);
