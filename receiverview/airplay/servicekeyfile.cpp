#include "receiverview/airplay/servicekeyfile.h"

#include "core/appdatapaths.h"
#include "core/loghub.h"
#include "receiverview/airplay/rsakey.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

constexpr int kKeyBits = 2048;
// A PKCS#1 PEM of a 4096-bit key holds about 3.3 KB; anything far larger is
// not a key file of ours and is not read whole.
constexpr qint64 kMaxKeyFileBytes = 64 * 1024;

struct EvpPkeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct BioDeleter {
    void operator()(BIO *bio) const { BIO_free(bio); }
};

QString openSslError()
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    ERR_clear_error();
    return QString::fromLatin1(text);
}

bool writeAll(int fd, const char *data, qint64 length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(length));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

} // namespace

QString ServiceKeyFile::defaultPath()
{
    return appLocalDataLocation() + QStringLiteral("/builtin_receiver_key.pem");
}

QByteArray ServiceKeyFile::loadOrCreate(const QString &path)
{
    const QByteArray existing = readUsable(path);
    if (!existing.isEmpty()) {
        return existing;
    }
    const QByteArray pem = generatePem();
    if (pem.isEmpty()) {
        return QByteArray(); // already logged
    }
    if (writePrivate(path, pem)) {
        LOG_INFO() << "Built-in receiver: made a new key in" << path;
    }
    return pem;
}

QByteArray ServiceKeyFile::generatePem()
{
    std::unique_ptr<EVP_PKEY, EvpPkeyDeleter> key(EVP_RSA_gen(kKeyBits));
    std::unique_ptr<BIO, BioDeleter> memory(BIO_new(BIO_s_mem()));
    // The traditional encoder writes the PKCS#1 form ("BEGIN RSA PRIVATE
    // KEY"), which the receiver's key reader expects.
    if (!key || !memory ||
        !PEM_write_bio_PrivateKey_traditional(memory.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                              nullptr)) {
        LOG_ERROR() << "Built-in receiver: making a key failed:" << openSslError();
        return QByteArray();
    }
    char *data = nullptr;
    const long length = BIO_get_mem_data(memory.get(), &data);
    QByteArray pem(data, int(length));
    OPENSSL_cleanse(data, std::size_t(length));
    return pem;
}

QByteArray ServiceKeyFile::readUsable(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        return QByteArray();
    }
    if (file.size() > kMaxKeyFileBytes || !file.open(QIODevice::ReadOnly)) {
        LOG_WARN() << "Built-in receiver: key file unreadable, making a new one:" << path;
        return QByteArray();
    }
    const QByteArray pem = file.read(kMaxKeyFileBytes);
    const RsaKeyPtr key(rsa_key_create_pem(pem.constData(), pem.size()));
    if (!key) {
        LOG_WARN() << "Built-in receiver: key file holds no usable key, making a new one:" << path;
        return QByteArray();
    }
    // A key that others could read is no private key: narrow it to 0600.
    struct stat status = {};
    if (::fstat(file.handle(), &status) == 0 && (status.st_mode & 077) != 0) {
        ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
    }
    return pem;
}

bool ServiceKeyFile::writePrivate(const QString &path, const QByteArray &pem)
{
    // A private temporary file beside the target, then one rename: a reader
    // never sees half a key, and the key is never readable by others.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        LOG_ERROR() << "Built-in receiver: cannot write the key file" << path << ":"
                    << std::strerror(errno);
        return false;
    }
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, pem.constData(), pem.size()) &&
              ::fsync(fd) == 0;
    const int error = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0) {
        return true;
    }
    LOG_ERROR() << "Built-in receiver: cannot write the key file" << path << ":"
                << std::strerror(ok ? errno : error);
    ::unlink(temporary.constData());
    return false;
}
