/*
 * Rebuilds one picture at a time from numbered fragments, keeping its state between datagrams.
 * Each accepted datagram's index decides whether it continues, closes, restarts or spoils the
 * picture, with m_lastIndex as the position reached and m_gapFree as the verdict on the bytes
 * collected. Fragments must come in order, as nothing is reordered. A spoilt picture is still
 * followed until a closing fragment, or a fragment 0 after a later one, empties the buffer.
 */
#include "receiverview/fragmentassembler.h"

namespace
{
constexpr int kKindOffset = 0;
constexpr int kTotalOffset = 16;
constexpr int kIndexOffset = 20;
constexpr int kLastOffset = 24;
constexpr int kLengthOffset = 36;

// Unsigned bytes keep values from 0x80 up from being sign-extended before the shift; 00 00 01 2C
// gives 300. Four bytes must exist at the offset.
qint32 readInt(const QByteArray &bytes, int offset)
{
    const auto *at = reinterpret_cast<const unsigned char *>(bytes.constData() + offset);
    return qint32(quint32(at[0]) << 24 | quint32(at[1]) << 16 | quint32(at[2]) << 8 |
                  quint32(at[3]));
}
} // namespace

FragmentAssembler &FragmentAssembler::processState()
{
    static FragmentAssembler state;
    return state;
}

void FragmentAssembler::append(const QByteArray &payload)
{
    if (qint64(m_collected.size()) + payload.size() > kMaxCollectedBytes) {
        m_gapFree = false;
        return;
    }
    m_collected += payload;
}

bool FragmentAssembler::isFragment(const QByteArray &datagram)
{
    if (datagram.size() < kHeaderSize || readInt(datagram, kKindOffset) != kFragmentKind) {
        return false;
    }
    const qint32 length = readInt(datagram, kLengthOffset);
    return length >= 0 && length <= datagram.size() - kHeaderSize;
}

std::optional<QByteArray> FragmentAssembler::handleDatagram(const QByteArray &datagram)
{
    if (!isFragment(datagram)) {
        return std::nullopt;
    }
    const qint32 length = readInt(datagram, kLengthOffset);
    const qint32 total = readInt(datagram, kTotalOffset);
    const qint32 index = readInt(datagram, kIndexOffset);
    const qint32 last = readInt(datagram, kLastOffset);
    const QByteArray payload = datagram.mid(kHeaderSize, length);

    std::optional<QByteArray> picture;
    m_deliveredOpen = false;
    // With last = 3, fragments 0, 1 and 2 leave m_lastIndex at 2 and index 3 closes. With last = 1
    // the position is still 0, so fragment 1 takes the next-index branch and the picture stays
    // open.
    if (m_lastIndex > 0 && m_lastIndex < last && index == last) {
        // The closing fragment after at least one earlier one.
        m_lastIndex = 0;
        append(payload);
        if (m_gapFree && m_collected.size() == total) {
            picture = m_collected;
        }
        // Set even after a spoilt picture, so that the next one starts with a clean mark.
        m_gapFree = true;
        m_collected.clear();
    } else if (index == 0) {
        if (m_lastIndex == 0) {
            append(payload);
        } else if (m_lastIndex > 0) {
            // The previous picture never closed.
            m_lastIndex = 0;
            // m_previousTotal still belongs to the fragment before this one: with 10000 there, at
            // least 12501 collected bytes are needed.
            if (m_gapFree && m_collected.size() > m_previousTotal + kOpenPictureMargin) {
                picture = m_collected;
                m_deliveredOpen = true;
            }
            m_gapFree = true;
            m_collected.clear();
            append(payload);
        } else {
            m_lastIndex = 0;
            m_gapFree = false;
        }
    } else if (index > 0 && index == qint64(m_lastIndex) + 1) {
        m_lastIndex = index;
        append(payload);
    } else {
        // After 0, 1, 3 the position moves to 3 without keeping the payload, so a later fragment
        // can still close the picture.
        m_lastIndex = index;
        m_gapFree = false;
    }
    m_previousTotal = total;
    return picture;
}
