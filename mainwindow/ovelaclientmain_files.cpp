// File sharing: a file of the PC served from the embedded file server and
// announced to the receiver on its text channel (state 39), and a file that
// the receiver offers, saved when the user accepts (state 40), and its
// download's end reported back to the receiver.

#include "mainwindow/ovelaclientmain.h"

#include "chooser/startmirror.h"
#include "connection/messenger.h"
#include "connection/protocolconstants.h"
#include "connection/receivertextchannel.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "localservers/httpserver/httpserver.h"
#include "settings/update/downloadmanager.h"
#include "uikit/dialogsavefile.h"
#include "uikit/filequestion.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace
{
// Together the waits of announceFile come to at most about 4000 + 1000 + 200 + 1000 ms, so some
// 6.2 seconds in which its caller is blocked.
constexpr int kConnectWaitMs = 4000;
constexpr int kAfterAuthMs = 200;
constexpr int kWriteWaitMs = 1000;
constexpr int kLastPort = 65535;

// This narrows what the chooser lists and is separate from kMimeRows: an extension added here gets
// a type only if a row there has it too.
const char *const kFileFilter =
    "*.txt *.pdf *.c *.htm *.html *.doc *.docx *.xml *.xls *.xlsx *.ppt *.pptx  "
    "*.jpg *.gif *.bmp *.png *.jpeg "
    "*.mp3 *.ra *.m4r *.ogg *.flac *.aac *.dts *.amr "
    "*.flv *.f4v *.pmp *.3gp *.mov *.3gpp *.asf *.avi *.m4v *.mov *.mpe *.mpeg *.rmvb *.ts *.tp "
    "*.m2ts *.wmv *.mp4 *.mkv";

// One type with all the extensions that map to it. mimeTable splits the list at single blanks, so
// a doubled blank would add an empty key.
struct MimeRow {
    const char *type;
    const char *extensions; // each with its dot, blank-separated
};

// What the receiver opens each kind of file with.
constexpr MimeRow kMimeRows[] = {
    {"audio/cedara", ".mp1 .mp2 .ra .m4r .omg .dts .ac3 .flac .ape"},
    {"application/x-android-drm-fl", ".fl"},
    {"video/cedarx", ".flv .f4v .vob .pmp .3dm .3dv"},
    {"video/3gpp", ".3gp .3gpp"},
    {"video/3gpp2", ".3g2 .3gpp2"},
    {"application/vnd.android.package-archive", ".apk"},
    {"video/x-ms-asf", ".asf"},
    {"audio/aac", ".aac"},
    {"audio/amr", ".amr"},
    {"audio/amr-wb", ".awb"},
    {"video/x-msvideo", ".avi"},
    {"image/bmp", ".bmp"},
    {"text/plain", ".c .conf .cpp .h .java .log .prop .rc .sh .txt .xml"},
    {"text/csv", ".csv"},
    {"application/msword", ".doc .docx"},
    {"application/msexcel", ".xls .xlsx"},
    {"application/epub", ".epub"},
    {"application/fb2", ".fb2"},
    {"image/gif", ".gif"},
    {"application/x-gtar", ".gtar"},
    {"application/x-gzip", ".gz"},
    {"text/html", ".htm .html"},
    {"image/jpeg", ".jpeg .jpg"},
    {"image/png", ".png"},
    {"application/x-javascript", ".js"},
    {"audio/x-mpegurl", ".m3u"},
    {"audio/mp4a-latm", ".m4a .m4b .m4p"},
    {"video/vnd.mpegurl", ".m4u"},
    {"video/x-m4v", ".m4v"},
    {"video/quicktime", ".mov"},
    {"audio/x-mpeg", ".mp3 .ogg .oga"},
    {"video/mp4", ".mp4 .mpg4"},
    {"application/vnd.mpohun.certificate", ".mpc"},
    {"video/mpeg", ".mpe .mpeg .mpg"},
    {"audio/mpeg", ".mpga"},
    {"application/vnd.ms-outlook", ".msg"},
    {"audio/x-matroska", ".mka"},
    {"audio/midi", ".mid .midi .xmf .rtttl .rtx .ota .mxmf"},
    {"audio/x-scpls", ".pls"},
    {"application/vnd.apple.mpegurl", ".m3u8"},
    {"audio/sp-midi", ".smf"},
    {"audio/imelody", ".imy"},
    {"video/ogg", ".ogv"},
    {"application/pdf", ".pdf"},
    {"application/vnd.ms-powerpoint", ".pps .ppt .pptx"},
    {"audio/x-pn-realaudio", ".ram .rm"},
    {"application/x-rar-compressed", ".rar"},
    {"video/vnd.rn-realvideo", ".rmvb"},
    {"application/rtf", ".rtf"},
    {"application/x-tar", ".tar"},
    {"application/x-compressed", ".tgz"},
    {"video/mp2ts", ".ts .tp .m2ts"},
    {"audio/x-wav", ".wav"},
    {"audio/x-ms-wma", ".wma"},
    {"video/webm", ".webm"},
    {"video/x-ms-wmv", ".wmv"},
    {"image/vnd.wap.wbmp", ".wbmp"},
    {"image/webp", ".webp"},
    {"application/vnd.ms-works", ".wps"},
    {"application/vnd.ms-wpl", ".wpl"},
    {"application/x-compress", ".z"},
    {"application/zip", ".zip"},
    {"video/*", ".mkv"},
};

// Built on the first call and then shared. The keys are lower case with their dot; an extension
// entered in two rows would take the type of the later one.
const QHash<QString, QString> &mimeTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> rows;
        for (const MimeRow &row : kMimeRows) {
            const QStringList extensions =
                QString::fromLatin1(row.extensions).split(QLatin1Char(' '));
            // The row with ".htm .html" gives two keys, both with the value text/html.
            for (const QString &extension : extensions) {
                rows.insert(extension, QString::fromLatin1(row.type));
            }
        }
        return rows;
    }();
    return table;
}

// The same-network prefix of an address: its first three parts, each with
// its dot.
QString subnetPrefix(const QString &ip)
{
    // For an address a.b.c.d this gives "a.b.c.". The closing dot matters to the comparison by
    // prefix: without it a third part of 1 would also match 12 or 100. A text of fewer than three
    // parts comes back unchanged.
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() < 3) {
        return ip;
    }
    return parts.at(0) + QLatin1Char('.') + parts.at(1) + QLatin1Char('.') + parts.at(2) +
           QLatin1Char('.');
}

// The authentication line as logged: the account word is a credential.
QString loggedAuth(const QByteArray &line)
{
    QString text = QString::fromUtf8(line);
    const QString word = ProtocolConstants::authAccountWord();
    // An empty word is found at every position, and replacing it would scatter stars through the
    // whole line.
    if (!word.isEmpty()) {
        text.replace(word, QStringLiteral("***"));
    }
    return text;
}
} // namespace

// Takes the suffix without its dot and in either case: "MP4" is looked up as ".mp4" and gives
// video/mp4. An unknown suffix gives an empty string.
QString OvelaClientMain::mimeTypeForSuffix(const QString &suffix)
{
    return mimeTable().value(QLatin1Char('.') + suffix.toLower());
}

void OvelaClientMain::on_btn_upload_clicked()
{
    emitStatus(LayoutStatus::STATUS_SHARE_FILE);
}

void OvelaClientMain::on_btn_doc_clicked()
{
    emitStatus(LayoutStatus::STATUS_SHARE_FILE);
}

void OvelaClientMain::playFile()
{
    doPlayFile();
}

// Lets a file share go ahead only after its checks: a shared network first, then, for a Pro
// receiver, the cast mode. When permission has to be asked for, it returns with the request sent
// and no chooser opened.
void OvelaClientMain::shareFile()
{
    const QString prefix = subnetPrefix(mConnectedServer.ip);
    const QStringList ownAddresses = HardInfoManager::getPhysicalIps();
    LOG_DEBUG() << "current ip compare" << prefix << ownAddresses.join(QLatin1Char(','));
    bool sameNetwork = false;
    // A PC may have several addresses; one in the receiver's network is enough.
    for (const QString &address : ownAddresses) {
        if (address.startsWith(prefix)) {
            sameNetwork = true;
            break;
        }
    }
    if (!sameNetwork) {
        showMessage(tr("quanxian"),
                    tr("The file transfer feature doesn\u2019t work across subnets!"));
        return;
    }

    if (mStartMirror && mStartMirror->isVisible()) {
        setMirrorScreen();
        mStartMirror->MirrorToolChanged(MirrorTool::Screen);
        mStartMirror->HideIt();
    }

    if (mServerState.isModeratorPro) {
        switch (mServerState.castMode) {
        case CastMode::Disabled:
            showMessage(tr("quanxian"), tr("Server has disabled this feature!"));
            return;
        case CastMode::Free:
            break;
        case CastMode::NeedsPermission:
            LOG_DEBUG() << "File cast requires receiver approval, sending cast request";
            // In safe mode no request is sent and the share goes on to the chooser.
            if (!mServerState.safeMode) {
                // Notes that the pending request is for a file; the timer below limits how long it
                // waits for an answer.
                mRequestType = RequestType::File;
                if (mMessenger) {
                    mMessenger->sendRequestCast();
                }
                if (mRequestTimer) {
                    mRequestTimer->start(kRequestTimeoutMs);
                }
                showCastRequestWaiting(tr("request cast"), tr("Waiting for cast permission..."));
                return;
            }
            break;
        default:
            return;
        }
    }
    doPlayFile();
}

// Starts the server once and keeps it for later shares. A failure leaves mFileServer null, which
// doPlayFile takes as its sign to stop.
void OvelaClientMain::startFileServer()
{
    if (mFileServer) {
        return;
    }
    mg_context *server = mg_start();
    if (!server) {
        LOG_ERROR() << "file server could not start";
        return;
    }
    mg_set_option(server, "root", "");
    // A port that another program holds is skipped; the search ends with the
    // last port, so it never spins.
    int port = mFileServerPort;
    // A result of 1 means that the port was taken into use. If the first port is held and the next
    // is free, the loop ends one higher.
    while (port <= kLastPort &&
           mg_set_option(server, "ports", QByteArray::number(port).constData()) != 1) {
        ++port;
    }
    if (port > kLastPort) {
        LOG_ERROR() << "file server found no free port from" << mFileServerPort;
        mg_stop(server);
        return;
    }
    // The port found is kept because announceFile sends it to the receiver, which could not find
    // the server by the port first tried.
    mFileServerPort = port;
    mFileServer = server;
}

// Opens the chooser and returns; the file is announced from the answer, once a path has been
// chosen.
void OvelaClientMain::doPlayFile()
{
    startFileServer();
    if (!mFileServer) {
        return;
    }
    // One chooser at a time: a grant that comes while it is open asks nothing
    // more.
    if (mChoosingFile) {
        return;
    }
    // Released at the top of the answer, before the path is looked at, so that a cancelled chooser
    // does not block the next share.
    mChoosingFile = true;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString filter = QString::fromLatin1(kFileFilter);
    // Answered later: the window hears its receiver while the person looks.
    const QString askedFor = mConnectedServer.ip;
    // Becomes null when the window is destroyed, so an answer that comes after that touches
    // nothing.
    const QPointer<OvelaClientMain> self(this);
    const auto answer = [self, askedFor](const QString &path) {
        if (!self) {
            return;
        }
        self->mChoosingFile = false;
        if (path.isEmpty()) {
            return;
        }
        // The file was chosen for one receiver. After a disconnect the address is empty, and after
        // a change it differs; both drop the choice.
        if (askedFor.isEmpty() || self->mConnectedServer.ip != askedFor) {
            LOG_DEBUG() << "file chosen after its receiver had gone: not announced";
            return;
        }
        LOG_DEBUG() << "send file name" << path;
        self->announceFile(path);
    };
    // A chooser that has been set takes the place of the file question and gets the same arguments
    // and answer.
    if (mFileChooser) {
        mFileChooser(tr("openfile"), folder, filter, answer);
        return;
    }
    openFileQuestion(this, tr("openfile"), folder, filter, QFileDialog::AcceptOpen, answer);
}

// Opens the file to the receiver first and announces it second, since the receiver may fetch as
// soon as it has read the announcement.
void OvelaClientMain::announceFile(const QString &path)
{
    // Only the receiver may fetch, and only this very file: the server copies
    // the text, the member keeps what it was given alive beside it.
    const QByteArray acl = "+" + mConnectedServer.ip.trimmed().toLatin1();
    mg_set_option(mFileServer, "acl", acl.constData());
    mSharedFilePath = path.toUtf8();
    mg_set_shared_path(mSharedFilePath.constData());

    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // "archive.tar.gz" gives "gz". A name without a dot, or one that ends in a dot, gives an empty
    // suffix and so an empty type.
    const QString suffix = dot >= 0 ? name.mid(dot + 1) : QString();
    const QString type = suffix.isEmpty() ? QString() : mimeTypeForSuffix(suffix);

    // The socket of the last announcement stays open until here; deleting it closes that
    // connection, and on the first share the pointer may be null.
    delete mFileSocket;
    mFileSocket = new QTcpSocket(this);
    LOG_DEBUG() << "CONNECT 8121";
    const std::optional<QHostAddress> address = parseIpv4(mConnectedServer.ip);
    if (!address || !ReceiverTextChannel::connectTo(*mFileSocket, *address, kConnectWaitMs)) {
        return;
    }
    // Turns off the gathering of small writes, so that these short lines leave at once.
    mFileSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QByteArray auth = ReceiverTextCommand::auth(mFileServerPort);
    mFileSocket->write(auth);
    mFileSocket->flush();
    mFileSocket->waitForBytesWritten(kWriteWaitMs);
    LOG_DEBUG() << "send auth " << loggedAuth(auth);
    // TCP keeps no borders between writes. The pause makes it likely that the receiver reads the
    // authentication by itself, before the announcement follows.
    QThread::msleep(kAfterAuthMs);

    const QByteArray announcement = ReceiverTextCommand::openFile(path, type);
    mFileSocket->write(announcement);
    mFileSocket->flush();
    mFileSocket->waitForBytesWritten(kWriteWaitMs);
    LOG_DEBUG() << "send openfile " << QString::fromLocal8Bit(announcement);
}

// Withdraws the shared path but leaves the server running for the next share. disconnectServer
// calls this, so a file does not stay shared after its connection.
void OvelaClientMain::clearSharedFile()
{
    if (!mFileServer) {
        return;
    }
    mSharedFilePath.clear();
    mg_set_shared_path("");
}

void OvelaClientMain::offerFileDownload()
{
    if (mDownloadUrl.isEmpty()) {
        LOG_DEBUG() << " the downloadUrl is null";
        mFileOfferGate.answered(ReceiverRequestGate::kNoAnswer);
        return;
    }
    // False means that no question reached the screen, so no answer will come from
    // fileOfferFinished and the gate is released here.
    if (!askFileDownload(mDownloadUrl)) {
        mFileOfferGate.answered(ReceiverRequestGate::kNoAnswer);
        offerNextFile();
    }
}

// Tells whether the question was shown, not what was answered; the answer arrives in
// fileOfferFinished.
bool OvelaClientMain::askFileDownload(const QString &url)
{
    const QString decoded = QUrl::fromPercentEncoding(url.toUtf8());
    // Cut after decoding, so an encoded slash separates too: "a%2Fb.txt" gives "b.txt". Without a
    // slash the search gives -1, and the name is the whole text.
    const QString name = decoded.mid(decoded.lastIndexOf(QLatin1Char('/')) + 1);
    LOG_DEBUG() << "STATUS_RECEIVER_FILE: path " << decoded << " title_text " << name;
    if (!mSaveFileDialog) {
        return false;
    }
    mSaveFileDialog->move(getCenterPos(mSaveFileDialog));
    // An offer still shown ends here, answered as the person's Cancel.
    mSaveFileDialog->showMessage(mConnectedServer.name, name);
    // Set after showMessage, because an earlier offer that ends in there is finished with its own
    // address, and fileOfferFinished then empties this member.
    mOfferedUrl = url;
    // Modal, but the window's loop runs on: the receiver is heard while the
    // person decides, and the answer comes with the dialog's end.
    mSaveFileDialog->setModal(true);
    mSaveFileDialog->show();
    return true;
}

// Turns the dialog's end into an answer: 1 for accepted, 2 for anything else, a timeout included.
// The gate hears it first, then the receiver, and then the next waiting offer gets its turn.
void OvelaClientMain::fileOfferFinished(int result)
{
    if (mOfferedUrl.isEmpty()) {
        return; // no offer of this connection was on screen
    }
    const QString url = mOfferedUrl;
    // Emptied before anything else happens, so that a second end of the dialog is ignored and the
    // next offer can store its own address.
    mOfferedUrl.clear();
    int answer = 2;
    if (result != QDialog::Accepted) {
        LOG_DEBUG() << "STATUS_RECEIVER_FILE time out ";
    } else {
        const QString savePath = mSaveFileDialog->savePath();
        if (mDownloadManager) {
            // The target is set before the download is started, which needs to know where to
            // write.
            mDownloadManager->setDownloadSaveFile(savePath);
            LOG_DEBUG() << " save file path " << savePath;
            mDownloadManager->download(QUrl(url));
        }
        answer = 1;
    }
    mFileOfferGate.answered(answer);
    if (mMessenger) {
        mMessenger->sendReplyShareFile(answer);
    }
    offerNextFile();
}

void OvelaClientMain::offerNextFile()
{
    if (const std::optional<QString> next = mFileOfferGate.next()) {
        // offerFileDownload reads the address from this member, so it is stored before the state
        // is raised.
        mDownloadUrl = *next;
        emitStatus(LayoutStatus::STATUS_RECEIVER_FILE);
    }
}

void OvelaClientMain::onDownloadStart()
{
    LOG_DEBUG() << "download file start ";
    // While this is set, disconnectServer pauses the download and reports it as failed.
    mDownloading = true;
}

void OvelaClientMain::onDownloadFinish(const QString &)
{
    LOG_DEBUG() << "download file finish";
    if (mMessenger) {
        mMessenger->sendShareFileState(1);
    }
    // Cleared once the end has been reported, so a later disconnect does not send a second result
    // for the same file.
    mDownloading = false;
}

void OvelaClientMain::onDownloadError()
{
    LOG_DEBUG() << "download file error";
    if (mMessenger) {
        mMessenger->sendShareFileState(0);
    }
    mDownloading = false;
}
