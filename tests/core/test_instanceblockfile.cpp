// The block the client's copies share, as a file in a folder of this test's
// own: two blocks in one process meet as two copies do (their locks belong
// to the open file), who starts it afresh, what a holder sees of another's
// write, how long a held lock is waited for, the file going with its last
// holder, and paths that are not a plain file of ours.

#include "core/instanceblockfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr int kSize = 8;

class InstanceBlockFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        path = m_temp.filePath(QStringLiteral("guard.block"));
    }
    QTemporaryDir m_temp;
    QString path;
};

TEST_F(InstanceBlockFileTest, TheFirstStartsItAfreshAndLaterOnesShareIt)
{
    {
        // What a copy left in a file that nobody holds any more counts for
        // nothing.
        QFile left(path);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("\x01\x02\x03\x04\x05\x06\x07\x08");
    }
    InstanceBlockFile first;
    ASSERT_EQ(first.attach(path, kSize), InstanceBlockFile::Attach::Created);
    char bytes[kSize];
    ASSERT_TRUE(first.read(bytes));
    EXPECT_EQ(QByteArray(bytes, kSize), QByteArray(kSize, '\0'));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteGroup | QFileDevice::WriteOther),
              0);

    InstanceBlockFile second;
    ASSERT_EQ(second.attach(path, kSize), InstanceBlockFile::Attach::Attached);
    ASSERT_TRUE(first.lock(100));
    ASSERT_TRUE(first.write("primary!"));
    first.unlock();
    ASSERT_TRUE(second.read(bytes));
    EXPECT_EQ(QByteArray(bytes, kSize), QByteArray("primary!"));

    // One of two leaving keeps the file and what it holds.
    first.detach();
    EXPECT_TRUE(QFileInfo::exists(path));
    InstanceBlockFile third;
    ASSERT_EQ(third.attach(path, kSize), InstanceBlockFile::Attach::Attached);
    ASSERT_TRUE(third.read(bytes));
    EXPECT_EQ(QByteArray(bytes, kSize), QByteArray("primary!"));

    // The last one takes it away; the next starts afresh.
    second.detach();
    third.detach();
    EXPECT_FALSE(QFileInfo::exists(path));
    InstanceBlockFile fourth;
    ASSERT_EQ(fourth.attach(path, kSize), InstanceBlockFile::Attach::Created);
    ASSERT_TRUE(fourth.read(bytes));
    EXPECT_EQ(QByteArray(bytes, kSize), QByteArray(kSize, '\0'));
}

// A holder that keeps the lock is waited for up to the bound, not longer;
// once it lets go, the lock comes at once.
TEST_F(InstanceBlockFileTest, AHeldLockIsWaitedForWithinItsBound)
{
    InstanceBlockFile holder;
    InstanceBlockFile waiter;
    ASSERT_EQ(holder.attach(path, kSize), InstanceBlockFile::Attach::Created);
    ASSERT_EQ(waiter.attach(path, kSize), InstanceBlockFile::Attach::Attached);
    ASSERT_TRUE(holder.lock(100));
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(waiter.lock(150));
    EXPECT_GE(waited.elapsed(), 140);
    EXPECT_LT(waited.elapsed(), 2000);
    holder.unlock();
    EXPECT_TRUE(waiter.lock(0));
    waiter.unlock();
}

// A link (to a file of ours, even), a FIFO and a folder at the path are
// refused, and left as they are.
TEST_F(InstanceBlockFileTest, WhatIsNoPlainFileOfOursIsRefused)
{
    const QString target = m_temp.filePath(QStringLiteral("elsewhere"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("12345678");
    }
    ASSERT_TRUE(QFile::link(target, path));
    InstanceBlockFile block;
    EXPECT_EQ(block.attach(path, kSize), InstanceBlockFile::Attach::Failed);
    EXPECT_FALSE(block.errorString().isEmpty());
    EXPECT_FALSE(block.isAttached());
    EXPECT_FALSE(block.lock(0));
    ASSERT_TRUE(QFile::remove(path));

    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(block.attach(path, kSize), InstanceBlockFile::Attach::Failed);
    ASSERT_TRUE(QFile::remove(path));

    ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
    EXPECT_EQ(block.attach(path, kSize), InstanceBlockFile::Attach::Failed);
    EXPECT_TRUE(QFileInfo(path).isDir());

    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("12345678"));
}

} // namespace
