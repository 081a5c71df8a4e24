/*
 * Counts the nodes a binary property list would unfold into if every reference made a fresh copy,
 * without building them. count() checks the trailer, then countAt and countObject walk the
 * references from the root, keeping one result per object. A loop, a bad layout or a total above
 * the limit gives -1. Only containers are followed; the contents of other objects are not checked.
 */
#include "session/bplistexpansion.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace
{

constexpr int kTrailerBytes = 32;
constexpr int kHeaderBytes = 8;

class ExpansionCounter
{
public:
    // Keeps a pointer into bytes, which must outlive the counter.
    ExpansionCounter(const QByteArray &bytes, int maxObjects)
        : m_data(reinterpret_cast<const uint8_t *>(bytes.constData())),
          m_size(uint64_t(bytes.size())), m_max(maxObjects)
    {
    }

    int count()
    {
        // The size is tested first, as the signature and the trailer are read without further
        // checks.
        if (m_size < uint64_t(kHeaderBytes + kTrailerBytes) ||
            std::string_view(reinterpret_cast<const char *>(m_data), 6) != "bplist") {
            return -1;
        }
        const uint8_t *trailer = m_data + m_size - kTrailerBytes;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        const uint64_t objects = bigEndian(trailer + 8, 8);
        const uint64_t root = bigEndian(trailer + 16, 8);
        m_tableAt = bigEndian(trailer + 24, 8);
        const uint64_t dataEnd = m_size - kTrailerBytes;
        // The order matters: the offset size is known to be nonzero before the division, and the
        // table start to be within the data before the subtraction. Dividing avoids a product that
        // could overflow.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 ||
            objects == 0 || root >= objects || m_tableAt < uint64_t(kHeaderBytes) ||
            m_tableAt > dataEnd || objects > (dataEnd - m_tableAt) / m_offsetSize) {
            return -1;
        }
        m_objects = objects;
        m_counts.assign(size_t(objects), kUnknown);
        const int total = countAt(root, 0);
        return total < 0 || total > m_max ? -1 : total;
    }

private:
    // Negative marks cannot be mistaken for a count, which is at least 1.
    static constexpr int kUnknown = -1;
    static constexpr int kOnPath = -2;
    static constexpr int kBroken = -3;

    static uint64_t bigEndian(const uint8_t *p, int length)
    {
        uint64_t value = 0;
        for (int i = 0; i < length; ++i) {
            value = (value << 8) | p[i];
        }
        return value;
    }

    // Nodes made for object `index`, saturating just past m_max; kBroken for
    // a loop or a bad layout.
    int countAt(uint64_t index, int depth)
    {
        // A path this deep already holds more than m_max nodes, so stopping loses no valid list
        // and bounds the recursion.
        if (index >= m_objects || depth > m_max) {
            return kBroken;
        }
        // The reference stays valid through the recursion because m_counts is not resized.
        int &known = m_counts[size_t(index)];
        if (known == kOnPath) {
            return kBroken; // a container that contains itself
        }
        // A shared object is walked once but added for each reference. Three nested arrays, each
        // naming the next level twice down to one leaf, count 1, 3, 7, 15 from only four objects.
        if (known != kUnknown) {
            return known;
        }
        known = kOnPath;
        const int result = countObject(index, depth);
        m_counts[size_t(index)] = result;
        return result;
    }

    int countObject(uint64_t index, int depth)
    {
        const uint64_t offset = bigEndian(m_data + m_tableAt + index * m_offsetSize, m_offsetSize);
        if (offset < uint64_t(kHeaderBytes) || offset >= m_tableAt) {
            return kBroken;
        }
        const uint8_t marker = m_data[offset];
        const int type = marker >> 4;
        // Array, set and dictionary hold references; another type is a single node.
        if (type != 0xA && type != 0xC && type != 0xD) {
            return 1;
        }
        uint64_t position = offset + 1;
        uint64_t items = marker & 0x0F;
        if (items == 0x0F) {
            // The count follows as an integer object: 0x1n and 2^n bytes.
            if (position >= m_tableAt || (m_data[position] >> 4) != 0x1) {
                return kBroken;
            }
            const int length = 1 << (m_data[position] & 0x0F);
            ++position;
            // position is at most m_tableAt here, so the subtraction cannot wrap.
            if (length > 8 || uint64_t(length) > m_tableAt - position) {
                return kBroken;
            }
            items = bigEndian(m_data + position, length);
            position += uint64_t(length);
        }
        // A dictionary has a key and a value reference per entry: two entries with plain values
        // make 1 + 4 = 5 nodes.
        const uint64_t refs = type == 0xD ? items * 2 : items;
        if ((type == 0xD && items > UINT64_MAX / 2) || refs > (m_tableAt - position) / m_refSize) {
            return kBroken;
        }
        int total = 1;
        for (uint64_t i = 0; i < refs; ++i) {
            const uint64_t child = bigEndian(m_data + position + i * m_refSize, m_refSize);
            const int count = countAt(child, depth + 1);
            if (count == kBroken) {
                return kBroken;
            }
            total += count;
            // Stopping just past the limit keeps the sum small, however often objects are shared.
            if (total > m_max) {
                return m_max + 1;
            }
        }
        return total;
    }

    const uint8_t *m_data;
    uint64_t m_size;
    int m_max;
    int m_offsetSize = 0;
    int m_refSize = 0;
    uint64_t m_tableAt = 0;
    uint64_t m_objects = 0;
    std::vector<int> m_counts;
};

} // namespace

namespace BinaryPlistExpansion
{

int expandedObjectCount(const QByteArray &bytes, int maxObjects)
{
    return ExpansionCounter(bytes, maxObjects).count();
}

} // namespace BinaryPlistExpansion
