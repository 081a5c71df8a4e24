#pragma once

#include <QByteArray>

#include <optional>

// Puts the receiver's still pictures back together from the UDP fragments
// that answer a picture request. One reply datagram:
//
//   offset  0     4         16      20      24      28        36      40     44
//           +-----+---------+-------+-------+-------+---------+-------+------+---------
//           |kind | (unread)| total | index | last  | (unread)|length |(n/u) | payload
//           +-----+---------+-------+-------+-------+---------+-------+------+---------
//
// Integers are 32-bit signed big-endian. Only kind 1 (a picture fragment) is
// taken. A picture is the payloads of fragments 0 to last in order; it is
// delivered only when it arrived without a gap, its last index is at least 2
// and its payloads add up to its total. A picture left open at fragment 0 or
// later is delivered when the next one begins only if it holds more than 2500
// bytes beyond the total its last fragment gave. The gap-free mark starts
// cleared, so the first picture completed by a fresh state is not delivered.
//
// A datagram shorter than its 44-byte header, or whose payload length is
// negative or runs past its end, is ignored. The collected bytes stop at
// kMaxCollectedBytes: what would go beyond is dropped and the picture spoilt.
//
// Not thread-safe: the picture loader's thread owns the one process-wide
// state (processState()).
class FragmentAssembler
{
public:
    static constexpr int kHeaderSize = 44;
    static constexpr int kFragmentKind = 1;
    static constexpr int kMaxCollectedBytes = 16 * 1024 * 1024;
    // A picture still open when the next begins is kept beyond this margin.
    static constexpr int kOpenPictureMargin = 2500;

    // The state that every loader of the process continues.
    static FragmentAssembler &processState();

    // Whether the datagram is a picture fragment as handleDatagram() takes
    // it: the whole header, kind 1, a payload length within the datagram.
    static bool isFragment(const QByteArray &datagram);

    // Takes one datagram; a picture that it completes is returned.
    std::optional<QByteArray> handleDatagram(const QByteArray &datagram);

    // Whether the picture the last datagram returned was one left open
    // (delivered when the next began); the loader logs "Play imgage..." for
    // such a picture once it hands it on.
    bool deliveredOpenPicture() const { return m_deliveredOpen; }
    int lastIndex() const { return m_lastIndex; }
    bool isGapFree() const { return m_gapFree; }
    int collectedSize() const { return m_collected.size(); }

private:
    void append(const QByteArray &payload);

    QByteArray m_collected;
    int m_lastIndex = 0;
    bool m_gapFree = false;
    qint64 m_previousTotal = 0;
    bool m_deliveredOpen = false;
};
