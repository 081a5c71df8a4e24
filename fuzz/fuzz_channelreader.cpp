// The channel reader with each of its framers (lines, the moderator's JSON
// pieces, datagrams), fed the same bytes whole and cut where the input says,
// each chunk handed on only once the last one is done, as the socket worker
// does, and read through the event loop's passes. Whatever the bytes: the
// messages are the same however the chunks cut them (a datagram is a
// message of its own, an empty one too), the line framer's lines are those
// of a plain reference cutter (its bound included), every chunk's `done`
// runs once and in order, and no pass handles more messages than its bound.
//
//   payload byte 0   the framer: 0 lines, 1 moderator pieces, 2 datagrams
//                    (the value modulo 3)
//   the rest         the channel's bytes

#include "connection/moderatorlinereader.h"
#include "core/channelreader.h"
#include "fuzz/fuzzenvironment.h"
#include "fuzz/fuzzinput.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace
{

enum class Kind { Lines, Moderator, Datagrams };

// Small, so that short inputs meet the line bound and fill passes.
constexpr int kMaxLineBytes = 64;
constexpr int kMessagesPerPass = 3;

std::unique_ptr<ChannelFramer> framerFor(Kind kind)
{
    switch (kind) {
    case Kind::Lines:
        return std::make_unique<LineFramer>(kMaxLineBytes);
    case Kind::Moderator:
        return std::make_unique<ModeratorLineFramer>();
    case Kind::Datagrams:
        break;
    }
    return std::make_unique<DatagramFramer>();
}

struct Run {
    QList<QByteArray> messages;
    std::vector<int> dones; // how often each chunk's done ran
    bool donesInOrder = true;
    int mostInAPass = 0;
};

Run read(Kind kind, const QList<QByteArray> &chunks)
{
    ChannelReader::Bounds bounds;
    bounds.messagesPerPass = kMessagesPerPass;
    Run run;
    run.dones.assign(size_t(chunks.size()), 0);
    ChannelReader *reader = nullptr;
    qint64 pass = -1;
    int inPass = 0;
    auto owned = std::make_unique<ChannelReader>(
        QStringLiteral("fuzz"), framerFor(kind),
        [&](const QByteArray &message) {
            run.messages << message;
            if (reader->passCount() != pass) {
                pass = reader->passCount();
                inPass = 0;
            }
            run.mostInAPass = qMax(run.mostInAPass, ++inPass);
        },
        bounds);
    reader = owned.get();
    int fed = 0;
    int doneCount = 0;
    // One chunk ahead of the one being handled, the next on its done.
    std::function<void()> feedNext = [&] {
        if (fed >= chunks.size()) {
            return;
        }
        const int index = fed++;
        reader->feed(chunks.at(index), [&, index] {
            ++run.dones[size_t(index)];
            run.donesInOrder = run.donesInOrder && index == doneCount;
            ++doneCount;
            feedNext();
        });
    };
    feedNext();
    feedNext();
    // Each pass handles a message at least: bounded by the bytes.
    qint64 budget = 4 * (qint64(chunks.size()) + 16);
    for (const QByteArray &chunk : chunks) {
        budget += 4 * chunk.size();
    }
    while (doneCount < chunks.size() && budget-- > 0) {
        QCoreApplication::processEvents();
    }
    FUZZ_CHECK(doneCount == chunks.size(), "a chunk was never done");
    owned.reset();
    return run;
}

// The lines a line channel holds, by the plainest rule: each ends with a
// line feed (what has none yet is unfinished), an empty one is skipped, and
// one longer than the bound is dropped whole.
QList<QByteArray> referenceLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    int from = 0;
    for (int lf = bytes.indexOf('\n'); lf >= 0; from = lf + 1, lf = bytes.indexOf('\n', from)) {
        const int length = lf - from;
        if (length > 0 && length <= kMaxLineBytes) {
            lines << bytes.mid(from, length);
        }
    }
    return lines;
}

// The moderator's chunks are the socket worker's text as UTF-8, never a
// character cut in two: the cuts move to the next character's start.
QList<QByteArray> atCharacters(const QByteArray &utf8, const QList<QByteArray> &pieces)
{
    QList<QByteArray> out;
    int from = 0;
    int at = 0;
    for (int i = 0; i + 1 < pieces.size(); ++i) {
        at += pieces.at(i).size();
        int cut = qMax(at, from);
        while (cut < utf8.size() && (uchar(utf8.at(cut)) & 0xc0) == 0x80) {
            ++cut;
        }
        if (cut > from && cut < utf8.size()) {
            out << utf8.mid(from, cut - from);
            from = cut;
        }
    }
    out << utf8.mid(from);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input = FuzzInput::parse(data, size);
    if (input.payload.isEmpty()) {
        return 0;
    }
    const Kind kind = Kind(uchar(input.payload.at(0)) % 3);
    QByteArray bytes = input.payload.mid(1);
    QList<QByteArray> pieces = input.scaledPieces(bytes);
    if (kind == Kind::Moderator) {
        bytes = QString::fromUtf8(bytes.constData(), bytes.size()).toUtf8();
        pieces = atCharacters(bytes, input.scaledPieces(bytes));
    }
    const Run whole = read(kind, {bytes});
    const Run cut = read(kind, pieces);
    for (const Run *run : {&whole, &cut}) {
        for (int count : run->dones) {
            FUZZ_CHECK(count == 1, "a chunk's done ran more than once");
        }
        FUZZ_CHECK(run->donesInOrder, "the chunks were done out of order");
        FUZZ_CHECK(run->mostInAPass <= kMessagesPerPass, "a pass handled past its bound");
    }
    if (kind == Kind::Datagrams) {
        FUZZ_CHECK(whole.messages == QList<QByteArray>{bytes}, "a datagram was not one message");
        FUZZ_CHECK(cut.messages == pieces, "the datagrams were not the messages");
    } else {
        FUZZ_CHECK(whole.messages == cut.messages, "the messages changed with a cut");
    }
    if (kind == Kind::Lines) {
        FUZZ_CHECK(whole.messages == referenceLines(bytes),
                   "the lines are not the channel's lines");
    }
    return 0;
}
