// The streaming zip writer against Qt's own zip reader: what it writes is
// read back whole (folders, UTF-8 names, Unix modes, an empty file, a file of
// several pieces), both from the local headers and from the central
// directory, and a stop leaves no file behind.

#include "core/zipstreamwriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <private/qzipreader_p.h>

#include <gtest/gtest.h>

#include <zlib.h>

namespace
{

// Bytes that deflate a little, never to nothing: a few pieces of them make
// a file that is read and deflated in several steps.
QByteArray sample(qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    quint32 state = 12345;
    for (char &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char("abcdefgh"[(state >> 16) & 7]);
    }
    return bytes;
}

quint32 crcOf(const QByteArray &bytes)
{
    return quint32(
        crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

quint16 read16(const QByteArray &bytes, int at)
{
    return quint16(quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8));
}

quint32 read32(const QByteArray &bytes, int at)
{
    return quint32(read16(bytes, at)) | (quint32(read16(bytes, at + 2)) << 16);
}

class ZipStreamWriterTest : public ::testing::Test
{
protected:
    QString path() const { return folder.filePath(QStringLiteral("logs.zip")); }
    QTemporaryDir folder;
};

} // namespace

TEST_F(ZipStreamWriterTest, WhatItWritesIsReadBackWhole)
{
    ASSERT_TRUE(folder.isValid());
    QByteArray large = sample(2 * ZipStreamWriter::kPieceBytes + 1000);
    QByteArray small = "one line\n";
    const QString name = QStringLiteral("logs/Протокол 1.txt");
    {
        ZipStreamWriter writer(path());
        ASSERT_TRUE(writer.isOpen()) << writer.errorString().toStdString();
        ASSERT_TRUE(writer.addDirectory(QStringLiteral("logs")));
        QBuffer first(&large);
        ASSERT_TRUE(first.open(QIODevice::ReadOnly));
        ASSERT_TRUE(writer.addFile(name, &first));
        QBuffer second(&small);
        ASSERT_TRUE(second.open(QIODevice::ReadOnly));
        ASSERT_TRUE(writer.addFile(QStringLiteral("small.txt"), &second));
        QBuffer empty;
        ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
        ASSERT_TRUE(writer.addFile(QStringLiteral("empty.txt"), &empty));
        ASSERT_TRUE(writer.close()) << writer.errorString().toStdString();
    }

    // The central directory, as the reader lists it.
    QZipReader reader(path());
    ASSERT_TRUE(reader.isReadable());
    ASSERT_EQ(reader.status(), QZipReader::NoError);
    const QVector<QZipReader::FileInfo> entries = reader.fileInfoList();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries.at(0).filePath, QStringLiteral("logs")); // the reader drops the "/"
    EXPECT_TRUE(entries.at(0).isDir);
    EXPECT_EQ(entries.at(1).filePath, name);
    EXPECT_TRUE(entries.at(1).isFile);
    EXPECT_EQ(entries.at(1).size, large.size());
    EXPECT_EQ(entries.at(1).crc, crcOf(large));
    EXPECT_TRUE(entries.at(1).permissions & QFile::ReadOwner);
    EXPECT_TRUE(entries.at(1).permissions & QFile::WriteOwner);
    EXPECT_FALSE(entries.at(1).permissions & QFile::ExeOwner);
    EXPECT_TRUE(entries.at(0).permissions & QFile::ExeOwner);
    EXPECT_EQ(reader.fileData(name), large);
    EXPECT_EQ(reader.fileData(QStringLiteral("small.txt")), small);
    EXPECT_TRUE(reader.fileData(QStringLiteral("empty.txt")).isEmpty());
    EXPECT_EQ(entries.at(3).size, 0);

    // Each local header carries what its directory record says.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const int end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    ASSERT_GE(end, 0);
    int record = int(read32(bytes, end + 16));
    for (int i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries.at(i).filePath.toStdString());
        ASSERT_EQ(read32(bytes, record), 0x02014b50u);
        const int local = int(read32(bytes, record + 42));
        ASSERT_EQ(read32(bytes, local), 0x04034b50u);
        // From the version needed to extract to the name's length: 24 bytes
        // alike.
        EXPECT_EQ(bytes.mid(local + 4, 24), bytes.mid(record + 6, 24));
        const int nameLength = read16(bytes, record + 28);
        EXPECT_EQ(bytes.mid(local + 30, nameLength), bytes.mid(record + 46, nameLength));
        record += 46 + nameLength + read16(bytes, record + 30) + read16(bytes, record + 32);
    }
}

TEST_F(ZipStreamWriterTest, AStopBetweenPiecesLeavesNoFile)
{
    ASSERT_TRUE(folder.isValid());
    QByteArray large = sample(3 * ZipStreamWriter::kPieceBytes);
    ZipStreamWriter writer(path());
    ASSERT_TRUE(writer.isOpen());
    int asked = 0;
    writer.setStopCheck([&asked] { return ++asked == 2; });
    QBuffer device(&large);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_FALSE(writer.addFile(QStringLiteral("big.txt"), &device));
    EXPECT_TRUE(writer.stopped());
    EXPECT_FALSE(writer.close());
    EXPECT_FALSE(QFile::exists(path()));
}
