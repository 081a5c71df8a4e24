/*
 * Reads the numbers of the first stream out of a binary property list and builds the reply list,
 * both with libplist. Incoming bytes pass the expansion check before libplist parses them, and
 * each later mismatch returns a Stream that is still all zeros. PlistPtr owns the root node alone,
 * since freeing a root frees its children too.
 */
#include "receiverview/airplay/setupplist.h"

#include "core/loghub.h"
#include "session/bplistexpansion.h"

#include <plist/plist.h>

#include <memory>

namespace
{
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// A caller cannot tell a missing key or a node of another type from a stored 0.
uint64_t uintValue(plist_t dict, const char *key)
{
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_UINT) {
        return 0;
    }
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return value;
}
} // namespace

namespace SetupPlist
{
Stream readFirstStream(const char *body, int length)
{
    Stream stream;
    if (!body || length <= 0) {
        return stream;
    }
    // Wraps the caller's bytes without copying them, so it must not outlive body.
    const QByteArray bytes = QByteArray::fromRawData(body, length);
    if (BinaryPlistExpansion::expandedObjectCount(bytes) < 0) {
        LOG_WARN() << "Built-in receiver: property list refused (malformed, looped or more than"
                   << BinaryPlistExpansion::kMaxObjects << "objects once read);" << length
                   << "bytes";
        return stream;
    }
    plist_t rootNode = nullptr;
    plist_from_bin(body, uint32_t(length), &rootNode);
    // Owns the tree from here on, so each return below frees it; rootNode stays null when parsing
    // fails.
    const PlistPtr root(rootNode);
    if (!root || plist_get_node_type(rootNode) != PLIST_DICT) {
        return stream;
    }
    plist_t streams = plist_dict_get_item(rootNode, "streams");
    if (!streams || plist_get_node_type(streams) != PLIST_ARRAY ||
        plist_array_get_size(streams) < 1) {
        return stream;
    }
    plist_t first = plist_array_get_item(streams, 0);
    if (!first || plist_get_node_type(first) != PLIST_DICT) {
        return stream;
    }
    stream.type = uintValue(first, "type");
    stream.dataPort = uintValue(first, "dataPort");
    stream.controlPort = uintValue(first, "controlPort");
    stream.audioFormat = uintValue(first, "audioFormat");
    return stream;
}

QByteArray streamsReply(uint64_t type, uint64_t dataPort, bool withControlPort,
                        uint64_t controlPort)
{
    plist_t stream = plist_new_dict();
    // The dictionary takes over each node set in it, so the new nodes need no release of their
    // own.
    plist_dict_set_item(stream, "type", plist_new_uint(type));
    plist_dict_set_item(stream, "dataPort", plist_new_uint(dataPort));
    if (withControlPort) {
        plist_dict_set_item(stream, "controlPort", plist_new_uint(controlPort));
    }
    plist_t streams = plist_new_array();
    plist_array_append_item(streams, stream);
    const PlistPtr root(plist_new_dict());
    plist_dict_set_item(root.get(), "streams", streams);
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bin, &length);
    QByteArray out;
    if (bin) {
        // Copied out before libplist's buffer is freed; without a buffer the result stays empty.
        out = QByteArray(bin, int(length));
        plist_to_bin_free(bin);
    }
    return out;
}
} // namespace SetupPlist
