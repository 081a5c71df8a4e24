/*
 * Opens a file dialog without blocking and turns its finished signal into one call of the answer
 * callback, which must therefore be callable.
 */
#include "uikit/filequestion.h"

QFileDialog *openFileQuestion(QWidget *over, const QString &caption, const QString &path,
                              const QString &filter, QFileDialog::AcceptMode mode,
                              std::function<void(const QString &path)> answer)
{
    auto *chooser = new QFileDialog(over, caption, path, filter);
    chooser->setAcceptMode(mode);
    // AnyFile lets a save name a file that does not exist yet; ExistingFile limits an open to one
    // that does.
    chooser->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                         : QFileDialog::ExistingFile);
    chooser->setWindowModality(Qt::ApplicationModal);
    QObject::connect(
        chooser, &QDialog::finished, chooser, [chooser, answer = std::move(answer)](int result) {
            const QStringList chosen = chooser->selectedFiles();
            // Only schedules the deletion, so the chooser is still valid when the answer runs.
            chooser->deleteLater();
            answer(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString());
        });
    chooser->show();
    return chooser;
}
