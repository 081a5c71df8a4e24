#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

class QRegularExpression;

// Where a download keeps what has arrived until it is whole, and the proof
// that this client wrote it. Browsers keep their unfinished downloads as
// "<name>.part" beside the final name, so that name is never taken: a
// partial file of ours is "<name>.kivrun.part" (the name cut to fit the
// file system, "~2" .. "~9" added while another program holds the name),
// and a hidden record beside it, ".<partial name>.json", names the address
// it was fetched from, the target it becomes and the validator of the
// version it holds (a strong ETag, else the Last-Modified date), with the
// partial file's device and inode. A partial file is taken up again only when
// its record says this client wrote that very file for this target; it is
// continued only for the same address and the same version (the validator
// also goes out as If-Range). Any other file is another program's and is
// never read, moved or removed.
//
// GUI thread (it is DownloadManagerHTTP's); the file system calls are
// short.
class PartialDownload
{
public:
    struct Record {
        QString url;          // without user info
        QString target;       // absolute path
        QByteArray validator; // empty: none known
        quint64 device = 0;
        quint64 inode = 0;
    };
    static constexpr int kMaxRecordBytes = 16 * 1024;
    // Names tried in a folder before the download gives up.
    static constexpr int kNames = 9;
    // What is kept of the target's name, in UTF-8 bytes: with the suffixes it
    // stays below the 255 bytes a Linux file name may take.
    static constexpr int kMaxStemBytes = 200;

    // Finds this client's partial file for `target`, or the first name no
    // other program holds. False, with the reason in why(), when every name
    // is taken or the folder cannot be listed.
    bool claim(const QUrl &url, const QString &target);

    QString path() const { return m_path; }
    QString recordPath() const { return m_recordPath; }
    QString why() const { return m_why; }
    // The claimed file exists and is this client's (false for a free name).
    bool isOurs() const { return m_ours; }
    // ... and was fetched from the same address.
    bool isOursForThisAddress() const { return m_ours && m_sameAddress; }
    // The validator of what the claimed file holds (empty when unknown).
    QByteArray validator() const { return m_record.validator; }

    // Writes the record for the partial file as it is on disk now, holding
    // the version `validator` names. False when it cannot be written.
    bool writeRecord(const QByteArray &validator);
    // The partial file has become the target: its record goes.
    void forgetRecord();
    // Removes the partial file and its record (both this client's).
    void discard();

    // The record's bytes as written, and read back (nullopt for anything
    // else: too long, not JSON, a member missing or of another type).
    static QByteArray serialise(const Record &record);
    static std::optional<Record> parseRecord(const QByteArray &bytes);

    // This client's partial files in `folder` whose target's file name
    // matches `targetName`, other than the one for `keep`, are removed with
    // their records; nothing else is touched.
    static void removeOurs(const QString &folder, const QRegularExpression &targetName,
                           const QString &keep);

private:
    static QString stemOf(const QString &target);
    static QString recordPathFor(const QString &partial);
    // The record beside `partial` when it proves `partial` is ours.
    static std::optional<Record> ourRecord(const QString &partial);

    QString m_path;
    QString m_recordPath;
    QString m_why;
    Record m_record;
    bool m_ours = false;
    bool m_sameAddress = false;
};
