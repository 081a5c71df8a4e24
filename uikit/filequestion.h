#pragma once

#include <QFileDialog>

#include <functional>

// A file chooser put to the person without holding the window's thread:
// shown application-modal, as the toolkit's own static questions are, and
// answered once from its end with the path chosen, or an empty one when it
// was left without a choice. A save chooser asks before it overwrites a
// file. The chooser deletes itself once it has answered; it is returned so
// that its owner can close it early (the answer then comes as empty).
QFileDialog *openFileQuestion(QWidget *over, const QString &caption, const QString &path,
                              const QString &filter, QFileDialog::AcceptMode mode,
                              std::function<void(const QString &path)> answer);
