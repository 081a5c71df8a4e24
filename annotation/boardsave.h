#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

// Saving the board: a picture of the whole screen the owner lies on, stored as
// a JPEG file where the user confirms it. The overlay and the floating ball
// save this way, each as the owner (the dialog's parent, the screen grabbed);
// each restores its own windows once the save is over. The dialog is opened
// without blocking: the client goes on hearing its receiver while the person
// chooses. GUI thread only.
namespace BoardSave
{
// What a save proposed: the folder, the file name and the two joined.
struct Names {
    QString boardFolder;
    QString boardFileName;
    QString boardFilePath;
};

// The per-user pictures folder plus "/OvelaBoard/".
QString defaultBoardFolder();

// Grabs the owner's screen, makes the board folder when it is missing (a
// failure there is not reported), proposes "OvelaBoard_<yyyyMMdd_hhmmss>.jpg"
// in it through the save dialog and writes the picture as JPEG, at the
// encoder's default quality, to the path the dialog answers. A cancelled
// dialog writes nothing. A picture that cannot be written is logged (Warn,
// with the path and the writer's error); a screen that cannot be read is
// logged too, and no dialog opens then. Returns the proposed names at once;
// `done` runs once the save is over (written, cancelled or not asked),
// unless the owner has gone by then.
Names save(QWidget *owner, std::function<void()> done = {});

// The modal save-file dialog, opened without blocking: (parent, caption,
// proposed path, filter); `answer` is called once with the chosen path,
// empty when cancelled. A QFileDialog of the toolkit unless a test put its
// own in place; an empty function puts it back.
using Answer = std::function<void(const QString &path)>;
using SaveDialog =
    std::function<void(QWidget *parent, const QString &caption, const QString &proposedPath,
                       const QString &filter, Answer answer)>;
void setSaveDialog(SaveDialog dialog);
// The local time that names the file; QDateTime::currentDateTime unless a
// test put its own in place.
using Clock = std::function<QDateTime()>;
void setClock(Clock clock);
} // namespace BoardSave
