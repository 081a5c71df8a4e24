// The guard is the process's application object, so this test makes one
// primary per test process and speaks to it over raw local sockets.

#include "core/singleapplication.h"
#include "tests/support/testenvironment.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QtEndian>

#include <gtest/gtest.h>

namespace
{

// Each test acts as a client of the one primary that main builds and publishes through this
// pointer, either by opening a local socket to it and watching its signals with spies, or by
// calling the static helpers directly. The primary and the test's sockets share one thread, so the
// primary answers only while a test runs the event loop, through a spy's wait or processEvents.
// The pointer owns nothing: it is set before the tests run and cleared before the application
// object is destroyed.
SingleApplication *s_app = nullptr;

// Lays out the 49 bytes that the checksum covers: 44 of key, one of type, four of number with the
// lowest byte first on every host. Number 3 becomes 03 00 00 00.
QByteArray header(const QByteArray &key, char type, quint32 number)
{
    QByteArray bytes = key;
    bytes.append(type);
    const quint32 little = qToLittleEndian(number);
    // The explicit length is needed because small numbers contain zero bytes, at which a plain C
    // string would end.
    bytes.append(reinterpret_cast<const char *>(&little), 4);
    return bytes;
}

// Appends the checksum of those 49 bytes, which is one or two bytes long, so a whole header has 50
// or 51.
QByteArray validHeader(char type, quint32 number)
{
    QByteArray bytes = header(SingleApplication::instanceKeyName().toLatin1(), type, number);
    return bytes + SingleApplication::checksumText(bytes);
}

// Sends bytes to the primary and reports whether the primary closed the
// connection within the wait.
bool primaryClosesAfter(const QByteArray &bytes, int waitMs = 1500)
{
    QLocalSocket socket;
    socket.connectToServer(SingleApplication::serverName());
    if (!socket.waitForConnected(1000)) {
        // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
        // recorded by hand.
        ADD_FAILURE() << "no primary to talk to";
        return false;
    }
    socket.write(bytes);
    socket.flush();
    QElapsedTimer timer;
    timer.start();
    // Both calls are needed: processEvents lets the primary accept, read and close, and
    // waitForDisconnected lets this end notice the close.
    while (timer.elapsed() < waitMs && socket.state() == QLocalSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        socket.waitForDisconnected(20);
    }
    return socket.state() != QLocalSocket::ConnectedState;
}

} // namespace

// The other tests rest on this: if s_app were a secondary, their sockets would reach another
// process and the spies here would see nothing.
TEST(SingleApplication, FirstCopyIsPrimaryAndCannotSendToItself)
{
    EXPECT_TRUE(s_app->isPrimary());
    EXPECT_FALSE(s_app->isSecondary());
    EXPECT_EQ(s_app->instanceId(), 0u);
    EXPECT_FALSE(s_app->sendMessage("restore", 100));
}

// Later tests index into the header by this length: the type is at 44 and the checksum starts at
// 49.
TEST(SingleApplication, KeyIs44CharactersWithoutSlashes)
{
    const QString key = SingleApplication::instanceKeyName();
    EXPECT_EQ(key.size(), 44);
    EXPECT_FALSE(key.contains('/'));
    EXPECT_TRUE(key.endsWith('='));
}

// The message arrives as one signal, and the primary answers it once it has
// handed it on, so that its sender knows it was taken and not dropped by a
// copy that quit before reading it.
TEST(SingleApplication, MessageInTheHeadersFlushArrivesAsOneSignalAndIsAnswered)
{
    QSignalSpy spy(s_app, &SingleApplication::receivedMessage);
    QLocalSocket socket;
    socket.connectToServer(SingleApplication::serverName());
    ASSERT_TRUE(socket.waitForConnected(1000));
    // Header and text go out in one write, so the text may already be buffered when the header is
    // read, with no second readyRead to announce it.
    socket.write(validHeader('R', 3) + "startArg&&127.0.0.2");
    socket.flush();
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.at(0).at(0).toUInt(), 3u);
    EXPECT_EQ(spy.at(0).at(1).toByteArray(), QByteArray("startArg&&127.0.0.2"));
    // The answer may have arrived while the spy waited; waiting for more would then time out, so
    // the buffer is looked at first.
    ASSERT_TRUE(socket.bytesAvailable() > 0 || socket.waitForReadyRead(2000));
    EXPECT_EQ(socket.readAll(), QByteArray("K"));
}

TEST(SingleApplication, OneByteChecksumIsAccepted)
{
    // Find an instance number whose header CRC is below 256.
    quint32 number = 0;
    for (; number < 200000; ++number) {
        if (SingleApplication::checksumText(
                header(SingleApplication::instanceKeyName().toLatin1(), 'R', number))
                .size() == 1) {
            break;
        }
    }
    ASSERT_LT(number, 200000u);
    QSignalSpy spy(s_app, &SingleApplication::receivedMessage);
    QLocalSocket socket;
    socket.connectToServer(SingleApplication::serverName());
    ASSERT_TRUE(socket.waitForConnected(1000));
    // Here the text starts at index 50. A reader that counted on two checksum bytes would take the
    // "r" of "restore" for the second.
    socket.write(validHeader('R', number) + "restore");
    socket.flush();
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.at(0).at(0).toUInt(), number);
}

TEST(SingleApplication, ChecksumDigitsUseTheDesignAlphabet)
{
    // Digits below 10 are '0'..'9', others 0x57 + d (so 10 is 'a').
    for (quint32 number = 0; number < 64; ++number) {
        const QByteArray text = SingleApplication::checksumText(
            header(SingleApplication::instanceKeyName().toLatin1(), 'N', number));
        const quint16 crc = qChecksum(
            header(SingleApplication::instanceKeyName().toLatin1(), 'N', number).constData(), 49);
        QByteArray expected;
        const int digits[2] = {crc >> 8, crc & 0xFF};
        // The high byte is left out when it is zero: 0x0A05 gives "a5", but 0x0005 gives just "5".
        // Large digits wrap within a byte, so 200 becomes (87 + 200) % 256 = 31.
        for (int i = (crc >= 256 ? 0 : 1); i < 2; ++i) {
            expected.append(digits[i] < 10 ? char(0x30 + digits[i])
                                           : char((0x57 + digits[i]) % 256));
        }
        ASSERT_EQ(text, expected);
    }
}

TEST(SingleApplication, BadHeadersAreClosedWithoutASignal)
{
    const QByteArray key = SingleApplication::instanceKeyName().toLatin1();
    QByteArray wrongKey = key;
    wrongKey[0] = wrongKey[0] == 'A' ? 'B' : 'A';
    QByteArray badChecksum = validHeader('R', 1);
    // Flipping one bit changes the byte whatever its value and keeps the length, so only the
    // checksum's content is wrong.
    badChecksum[badChecksum.size() - 1] = char(badChecksum.at(badChecksum.size() - 1) ^ 0x01);

    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"wrong key", header(wrongKey, 'R', 1) +
                          SingleApplication::checksumText(header(wrongKey, 'R', 1)) + "restore"},
        {"wrong type",
         header(key, 'X', 1) + SingleApplication::checksumText(header(key, 'X', 1)) + "restore"},
        {"wrong checksum", badChecksum + "restore"},
        {"short header", key.left(20)},
        {"nothing at all", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy messages(s_app, &SingleApplication::receivedMessage);
        QSignalSpy started(s_app, &SingleApplication::instanceStarted);
        EXPECT_TRUE(primaryClosesAfter(c.bytes));
        // Gives a signal still on its way the chance to show up before the counts are checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.count(), 0);
        EXPECT_EQ(started.count(), 0);
    }
}

// Every prefix of a good header may still become one; a wrong byte is
// refused as soon as it arrives.
TEST(SingleApplication, HeaderReaderDecidesAsBytesArrive)
{
    using Header = SingleApplication::ConnectionHeader;
    const QString key = SingleApplication::instanceKeyName();
    const QByteArray good = validHeader('R', 7);
    for (int size = 0; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_EQ(SingleApplication::readConnectionHeader(good.left(size), key).result,
                  Header::Incomplete);
    }
    const Header accepted = SingleApplication::readConnectionHeader(good + "restore", key);
    EXPECT_EQ(accepted.result, Header::Accepted);
    EXPECT_EQ(accepted.type, 'R');
    EXPECT_EQ(accepted.instanceId, 7u);
    // The length covers the header alone, so the message begins at that offset.
    EXPECT_EQ(accepted.length, good.size());

    QByteArray wrongKey = good;
    wrongKey[3] = char(wrongKey[3] ^ 1);
    QByteArray wrongType = good;
    wrongType[44] = 'X';
    QByteArray wrongChecksum = good;
    wrongChecksum[49] = char(wrongChecksum[49] ^ 1);
    // The first two are cut right after the altered byte, at indexes 3 and 44, so the refusal must
    // come without the rest of the header.
    for (const QByteArray &bad : {wrongKey.left(4), wrongType.left(45), wrongChecksum}) {
        EXPECT_EQ(SingleApplication::readConnectionHeader(bad, key).result, Header::Rejected);
    }
}

TEST(SingleApplication, NewCopyHeaderRaisesInstanceStarted)
{
    QSignalSpy started(s_app, &SingleApplication::instanceStarted);
    QLocalSocket socket;
    socket.connectToServer(SingleApplication::serverName());
    ASSERT_TRUE(socket.waitForConnected(1000));
    // No text follows: an 'N' header alone must raise the signal.
    socket.write(validHeader('N', 0));
    socket.flush();
    ASSERT_TRUE(started.wait(2000));
}

int main(int argc, char **argv)
{
    TestEnvironment::setUpPrivateHome();
    // Has to be set before the application object exists, because Qt picks its platform plugin
    // while constructing it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        SingleApplication app(argc, argv, true, SingleApplication::UserOnly, 100);
        s_app = &app;
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        s_app = nullptr;
    }
    TestEnvironment::tearDownPrivateHome();
    return result;
}
