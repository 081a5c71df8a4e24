#pragma once

#include <QDialog>

namespace Ui
{
class DialogTips;
}

// The dark one-line tip the main window shows for a few seconds; no buttons,
// no result. Its text is shown as plain text. GUI thread only.
class DialogTips : public QDialog
{
    Q_OBJECT
public:
    explicit DialogTips(QWidget *parent = nullptr);
    ~DialogTips() override;

    void setTipText(QString text);
    // Modal, shown without a local event loop.
    void showModal();

private:
    Ui::DialogTips *ui;
};
