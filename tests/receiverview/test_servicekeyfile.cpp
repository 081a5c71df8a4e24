// The installation's key file of the built-in receiver.

#include "receiverview/airplay/servicekeyfile.h"

#include "receiverview/airplay/rsakey.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace
{

unsigned modeOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return 0;
    }
    return status.st_mode & 0777;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes, unsigned mode = 0600)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

bool isUsableKey(const QByteArray &pem)
{
    const RsaKeyPtr key(rsa_key_create_pem(pem.constData(), pem.size()));
    return key && rsa_key_get_length(key.get()) == 256 && rsa_key_has_crt(key.get());
}

class ServiceKeyFileTest : public testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("builtin_receiver_key.pem")); }
};

TEST_F(ServiceKeyFileTest, MadeOnceOwnerOnlyThenReused)
{
    const QByteArray made = ServiceKeyFile::loadOrCreate(path());
    ASSERT_TRUE(isUsableKey(made));
    EXPECT_TRUE(made.startsWith("-----BEGIN RSA PRIVATE KEY-----\n"));
    EXPECT_EQ(contentOf(path()), made);
    EXPECT_EQ(modeOf(path()), 0600u);

    EXPECT_EQ(ServiceKeyFile::loadOrCreate(path()), made);
    EXPECT_EQ(contentOf(path()), made);
    // No temporary file stays beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"builtin_receiver_key.pem"});
}

TEST_F(ServiceKeyFileTest, MadeAgainWhenNotAKey)
{
    const QByteArray valid = ServiceKeyFile::generatePem();
    const QByteArray cases[] = {
        QByteArray("not a key at all"),
        valid.left(valid.size() / 2),
        QByteArray(),
        QByteArray(100 * 1024, 'A'),
    };
    for (const QByteArray &content : cases) {
        SCOPED_TRACE(content.left(20).toStdString());
        writeFile(path(), content, 0644);
        const QByteArray made = ServiceKeyFile::loadOrCreate(path());
        EXPECT_TRUE(isUsableKey(made));
        EXPECT_NE(made, content);
        EXPECT_EQ(contentOf(path()), made);
        EXPECT_EQ(modeOf(path()), 0600u);
    }
}

TEST_F(ServiceKeyFileTest, ReadableByOthersIsNarrowedAndKept)
{
    const QByteArray valid = ServiceKeyFile::generatePem();
    writeFile(path(), valid, 0644);
    EXPECT_EQ(ServiceKeyFile::loadOrCreate(path()), valid);
    EXPECT_EQ(modeOf(path()), 0600u);
}

TEST_F(ServiceKeyFileTest, UnwritableFolderStillGivesAKeyForThisRun)
{
    // CI runs as root: a path below a regular file is unwritable for anyone.
    writeFile(dir.filePath(QStringLiteral("plain")), "x");
    const QString below = dir.filePath(QStringLiteral("plain/builtin_receiver_key.pem"));
    EXPECT_TRUE(isUsableKey(ServiceKeyFile::loadOrCreate(below)));
    EXPECT_FALSE(QFile::exists(below));
}

TEST(ServiceKeyFile, DefaultPathInTheApplicationDataFolder)
{
    EXPECT_EQ(ServiceKeyFile::defaultPath(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/Kivrun/builtin_receiver_key.pem"));
}

} // namespace
