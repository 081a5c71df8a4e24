/*
 * Grabs the screen its owner lies on, proposes a time-stamped name in the pictures folder and
 * writes the picture once the dialog answers. save() returns while that dialog may still be open,
 * so the writing and done come later, in the answer callback. The dialog and the clock are
 * replaceable functions held in function-local statics; an empty one selects the toolkit's dialog
 * or the system time.
 */
#include "annotation/boardsave.h"

#include "annotation/screenpicture.h"
#include "core/clocale.h"
#include "core/loghub.h"
#include "uikit/filequestion.h"

#include <QDir>
#include <QImageWriter>
#include <QPointer>
#include <QStandardPaths>

namespace
{

BoardSave::SaveDialog &saveDialog()
{
    static BoardSave::SaveDialog dialog;
    return dialog;
}

BoardSave::Clock &fileClock()
{
    static BoardSave::Clock fileClock;
    return fileClock;
}

void askForPath(QWidget *owner, const QString &proposedPath, const BoardSave::Answer &answer)
{
    const QString caption = QStringLiteral("Ovela") + QStringLiteral("Board");
    const QString filter = QStringLiteral("jpg File (*.jpg)");
    if (saveDialog()) {
        saveDialog()(owner, caption, proposedPath, filter, answer);
        return;
    }
    openFileQuestion(owner, caption, proposedPath, filter, QFileDialog::AcceptSave, answer);
}

} // namespace

namespace BoardSave
{

QString defaultBoardFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
           QStringLiteral("/Ovela") + QStringLiteral("Board/");
}

Names save(QWidget *owner, std::function<void()> done)
{
    // Grabbed before the dialog opens, which could otherwise end up in the picture.
    const QImage picture = ScreenPicture::grab(ScreenPicture::screenRectOf(owner));
    const QDateTime now = fileClock() ? fileClock()() : QDateTime::currentDateTime();
    Names names;
    names.boardFolder = defaultBoardFolder();
    QDir().mkpath(names.boardFolder); // a failure shows when the picture is written
    names.boardFileName = QStringLiteral("Ovela") + QStringLiteral("Board_") +
                          CLocale::dateTime(now, QStringLiteral("yyyyMMdd_hhmmss")) +
                          QStringLiteral(".jpg");
    names.boardFilePath = names.boardFolder + names.boardFileName;
    if (picture.isNull()) {
        LOG_WARN() << "board picture: the screen could not be read, nothing to save";
        // On this path done runs before save() returns, so the caller does not have the names yet.
        if (done) {
            done();
        }
        return names;
    }

    // The owner may be destroyed while the dialog is open. The guard is then null and done, which
    // may use the owner, is skipped; a confirmed picture is still written.
    const QPointer<QWidget> guard(owner);
    askForPath(owner, names.boardFilePath, [guard, picture, done](const QString &path) {
        if (!path.isEmpty()) {
            QImageWriter writer(path, "JPG");
            if (!writer.write(picture)) {
                LOG_WARN() << "board picture not written:" << path << writer.errorString();
            }
        }
        if (guard && done) {
            done();
        }
    });
    return names;
}

void setSaveDialog(SaveDialog dialog)
{
    saveDialog() = std::move(dialog);
}

void setClock(Clock clock)
{
    fileClock() = std::move(clock);
}

} // namespace BoardSave
