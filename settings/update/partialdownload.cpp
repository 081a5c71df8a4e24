/*
 * Ties a partial file to a JSON record beside it, so that a later run can tell its own file from
 * one that merely has the same name. claim() chooses the name and creates nothing on disk; once
 * the file exists, writeRecord() stores its device and inode, and ourRecord() later compares them
 * with what is there. discard() and forgetRecord() act on the claimed paths, while removeOurs()
 * needs no claim and works from the records it finds in a folder.
 */
#include "settings/update/partialdownload.h"

#include "core/jsontext.h"
#include "settings/update/logdebugf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <sys/stat.h>

namespace
{
constexpr char kTag[] = "partial download";
const QString kPartSuffix = QStringLiteral(".kivrun.part");
const QString kRecordSuffix = QStringLiteral(".json");

// The file itself, never what a link names.
bool statOf(const QString &path, struct stat *info)
{
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

// Links, directories and devices all fail, since the mode is that of the entry itself.
bool isRegularFile(const QString &path, struct stat *info)
{
    return statOf(path, info) && S_ISREG(info->st_mode);
}

// Both the stored address and the one compared with it in claim() take this form, so a password in
// the URL stays out of the record and plays no part in the comparison.
QString urlText(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
}

std::optional<QByteArray> readSmallFile(const QString &path)
{
    struct stat info;
    // Tested before opening, because opening a named pipe could block.
    if (!isRegularFile(path, &info) || info.st_size > PartialDownload::kMaxRecordBytes) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A file that has grown since the size check yields one byte over the limit, which
    // parseRecord() refuses.
    return file.read(PartialDownload::kMaxRecordBytes + 1);
}

bool readNumber(const QJsonObject &object, const char *key, quint64 *value)
{
    const QJsonValue member = object.value(QLatin1String(key));
    // A JSON number is refused even when its value would fit; serialise() writes these members as
    // strings.
    if (!member.isString()) {
        return false;
    }
    bool ok = false;
    *value = member.toString().toULongLong(&ok, 10);
    return ok;
}
} // namespace

QString PartialDownload::stemOf(const QString &target)
{
    QByteArray name = QFileInfo(target).fileName().toUtf8();
    // The longest record name is then 220 bytes: a dot, 200 of stem, 2 for "~9", 12 for the
    // partial suffix and 5 for ".json".
    if (name.size() > kMaxStemBytes) {
        int cut = kMaxStemBytes;
        // Never inside a character: back over its continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(name.at(cut)) & 0xC0) == 0x80) {
            --cut;
        }
        name.truncate(cut);
    }
    return QString::fromUtf8(name);
}

QString PartialDownload::recordPathFor(const QString &partial)
{
    const QFileInfo info(partial);
    // For "/d/a.deb.kivrun.part" this gives "/d/.a.deb.kivrun.part.json".
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + kRecordSuffix;
}

std::optional<PartialDownload::Record> PartialDownload::ourRecord(const QString &partial)
{
    struct stat info;
    if (!isRegularFile(partial, &info)) {
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = readSmallFile(recordPathFor(partial));
    if (!bytes) {
        return std::nullopt;
    }
    std::optional<Record> record = parseRecord(*bytes);
    // The name alone proves nothing: a file copied or saved anew under it normally has another
    // inode, and the record then no longer counts.
    if (!record || record->device != quint64(info.st_dev) ||
        record->inode != quint64(info.st_ino)) {
        return std::nullopt;
    }
    return record;
}

bool PartialDownload::claim(const QUrl &url, const QString &target)
{
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    const QString stem = stemOf(target);
    *this = PartialDownload();
    // For a.deb the names are a.deb.kivrun.part, then a.deb~2.kivrun.part and so on to ~9. The
    // first usable one wins.
    for (int n = 1; n <= kNames; ++n) {
        const QString name =
            stem + (n == 1 ? QString() : QStringLiteral("~%1").arg(n)) + kPartSuffix;
        const QString partial = folder + QLatin1Char('/') + name;
        const QString record = recordPathFor(partial);
        struct stat info;
        // A dangling link counts as present here, so its name is passed over and not written
        // through.
        if (statOf(partial, &info)) {
            const std::optional<Record> ours = ourRecord(partial);
            if (!ours || ours->target != targetInfo.absoluteFilePath()) {
                continue; // another program's, or ours for another file
            }
            m_path = partial;
            m_recordPath = record;
            m_record = *ours;
            m_ours = true;
            // Another address does not refuse the file; the claim still succeeds and only
            // isOursForThisAddress() turns false.
            m_sameAddress = ours->url == urlText(url);
            return true;
        }
        // A record without its file: one of ours can be written over, any
        // other file of that name is left alone.
        if (statOf(record, &info)) {
            const std::optional<QByteArray> bytes = readSmallFile(record);
            // A link, an oversized file or one that cannot be read gives no bytes, and the name is
            // skipped as well.
            if (!bytes || !parseRecord(*bytes)) {
                continue;
            }
        }
        m_path = partial;
        m_recordPath = record;
        m_record.url = urlText(url);
        m_record.target = targetInfo.absoluteFilePath();
        return true;
    }
    m_why = QStringLiteral("every name for a partial file of %1 is taken").arg(target);
    return false;
}

bool PartialDownload::writeRecord(const QByteArray &validator)
{
    struct stat info;
    // The partial file must already be on disk, as its inode goes into the record. When it is
    // removed and created again, the record has to be written again.
    if (!isRegularFile(m_path, &info)) {
        m_why = QStringLiteral("%1 is no file").arg(m_path);
        return false;
    }
    m_record.validator = validator;
    m_record.device = quint64(info.st_dev);
    m_record.inode = quint64(info.st_ino);
    // Written whole under a new name and moved over the old record, so that
    // a record is never half there.
    QSaveFile file(m_recordPath);
    // If any step fails, the new text is dropped and an older record stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(serialise(m_record)) < 0 || !file.commit()) {
        m_why = QStringLiteral("cannot write %1: %2").arg(m_recordPath, file.errorString());
        return false;
    }
    // Set only once the proof is on disk; from here on discard() may delete the file.
    m_ours = true;
    m_sameAddress = true;
    return true;
}

void PartialDownload::forgetRecord()
{
    // The path is empty until a claim has succeeded.
    if (!m_recordPath.isEmpty()) {
        QFile::remove(m_recordPath);
    }
}

void PartialDownload::discard()
{
    // A name claimed as free is not ours before writeRecord(), so whatever has appeared there
    // since is left alone. Clearing the flag makes a second call do nothing.
    if (m_ours && !m_path.isEmpty()) {
        QFile::remove(m_path);
        forgetRecord();
        m_ours = false;
    }
}

QByteArray PartialDownload::serialise(const Record &record)
{
    QJsonObject object;
    object.insert(QStringLiteral("kivrun"), QLatin1String(kTag));
    object.insert(QStringLiteral("url"), record.url);
    object.insert(QStringLiteral("target"), record.target);
    object.insert(QStringLiteral("validator"), QString::fromLatin1(record.validator));
    // As text: a double would not keep every inode number.
    object.insert(QStringLiteral("device"), QString::number(record.device));
    object.insert(QStringLiteral("inode"), QString::number(record.inode));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<PartialDownload::Record> PartialDownload::parseRecord(const QByteArray &bytes)
{
    if (bytes.size() > kMaxRecordBytes) {
        return std::nullopt;
    }
    // Trimming takes off the line feed that serialise() appends.
    const QJsonDocument document = parseJsonDocument(bytes.trimmed());
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue tag = object.value(QLatin1String("kivrun"));
    const QJsonValue url = object.value(QLatin1String("url"));
    const QJsonValue target = object.value(QLatin1String("target"));
    const QJsonValue validator = object.value(QLatin1String("validator"));
    if (tag.toString() != QLatin1String(kTag) || !url.isString() || !target.isString() ||
        !validator.isString()) {
        return std::nullopt;
    }
    Record record;
    record.url = url.toString();
    record.target = target.toString();
    const QString validatorText = validator.toString();
    // The validator is sent again in a request header, where a line break would end the field.
    // Printable ASCII also survives the Latin-1 conversions in both directions.
    for (const QChar c : validatorText) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            return std::nullopt;
        }
    }
    record.validator = validatorText.toLatin1();
    // The validator may be empty, the address and the target may not.
    if (record.url.isEmpty() || record.target.isEmpty() ||
        !readNumber(object, "device", &record.device) ||
        !readNumber(object, "inode", &record.inode)) {
        return std::nullopt;
    }
    return record;
}

void PartialDownload::removeOurs(const QString &folder, const QRegularExpression &targetName,
                                 const QString &keep)
{
    // Records hold absolute targets, so the path to keep is made absolute before it is compared.
    const QString kept = QFileInfo(keep).absoluteFilePath();
    QDir dir(folder);
    // QDir leaves out names with a leading dot unless Hidden is asked for. The list is a copy, so
    // removing files in the loop does not disturb it.
    const QStringList records = dir.entryList({QStringLiteral(".*") + kPartSuffix + kRecordSuffix},
                                              QDir::Files | QDir::Hidden);
    for (const QString &name : records) {
        // Drops the leading dot and the ".json": ".a.deb.kivrun.part.json" has 23 characters, of
        // which the 17 of "a.deb.kivrun.part" remain.
        const QString partial =
            dir.filePath(name.mid(1, name.size() - 1 - int(kRecordSuffix.size())));
        const QString recordPath = dir.filePath(name);
        std::optional<Record> record = ourRecord(partial);
        const bool partialThere = record.has_value();
        if (!record) {
            // Its file gone: the record alone, when it is one of ours.
            struct stat info;
            // Something is there that the record does not prove to be ours, so both are left.
            if (statOf(partial, &info)) {
                continue;
            }
            const std::optional<QByteArray> bytes = readSmallFile(recordPath);
            record = bytes ? parseRecord(*bytes) : std::nullopt;
            if (!record) {
                continue;
            }
        }
        // match() finds the pattern anywhere in the name, so an expression meant for the whole
        // name must be anchored by the caller.
        if (record->target == kept ||
            !targetName.match(QFileInfo(record->target).fileName()).hasMatch()) {
            continue;
        }
        logDebugf("superseded download %s removed", qUtf8Printable(QFileInfo(partial).fileName()));
        if (partialThere) {
            QFile::remove(partial);
        }
        QFile::remove(recordPath);
    }
}
