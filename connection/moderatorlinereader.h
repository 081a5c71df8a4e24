#pragma once

#include "core/channelreader.h"

#include <QString>
#include <QStringList>

// Cuts the moderator channel's received text into its messages. A message is
// one JSON object; objects normally end their line, but one that ends at its
// closing brace is taken there, so two objects on one line, or an object
// whose line feed is late, are each taken once and in order. Text that does
// not start with a brace runs to the end of its line and is handed on as it
// is (the caller's JSON parse then refuses it); a line feed also ends an
// object that is still open, as a broken piece. Blank space between messages
// is skipped.
//
// The text is scanned once, character by character, so the pieces are the
// same however the received chunks cut it. A piece that grows beyond
// kMaxPieceChars is dropped up to its line's end, so an endless line costs
// bounded memory. One reader serves one connection, on one thread.
class ModeratorLineReader
{
public:
    static constexpr int kMaxPieceChars = 1 << 20;

    // The pieces completed by this chunk, in order.
    QStringList take(const QString &chunk);
    // Forgets a piece in progress (a new connection starts clean).
    void reset();
    // Pieces dropped as too long so far.
    int droppedCount() const { return m_dropped; }

private:
    enum class State { BetweenPieces, InObject, InOtherText, SkippingLine };

    void finish(QStringList *pieces);
    // Drops the piece in progress once it is longer than kMaxPieceChars,
    // up to its line's end; whether it did.
    bool dropIfTooLong();

    State m_state = State::BetweenPieces;
    QString m_piece;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    int m_dropped = 0;
};

// The moderator channel's framing for ChannelReader: the chunks are the
// socket worker's UTF-8 text (never a character cut in two), the messages
// ModeratorLineReader's pieces, as UTF-8.
class ModeratorLineFramer : public ChannelFramer
{
public:
    void cut(const QByteArray &chunk, QList<QByteArray> *messages) override;
    void reset() override { m_lines.reset(); }
    qint64 dropped() const override { return m_lines.droppedCount(); }

private:
    ModeratorLineReader m_lines;
};
