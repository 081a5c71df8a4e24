/*
 * Edits one stored setting in a card-style dialog. loadName() fills the field from CastSettings,
 * and OK trims the text and either stores it and closes, or shows a notice and stays open.
 * showEmptyName() keeps the visible notice and the field's spoken description in step, and typing
 * takes the notice away again.
 */
#include "mainwindow/forms/dialogchangename.h"

#include "core/castsettings.h"
#include "core/screenmetrics.h"
#include "ui_dialogchangename.h"
#include "uikit/dialogcard.h"

#include <QPainter>
#include <QRegularExpressionValidator>

namespace
{
constexpr int kDesignWidth = 300;
constexpr int kDesignHeight = 320;
constexpr double kScreenFactor = 0.156;
} // namespace

DialogChangeName::DialogChangeName(QWidget *parent) : QDialog(parent), ui(new Ui::DialogChangeName)
{
    ui->setupUi(this);
    DialogCard::setCardWindow(this);
    // The close mark is a picture without caption.
    ui->btn_close->setAccessibleName(tr("Close"));
    // The field is read by its label and the hint below it.
    ui->lineEdit->setAccessibleName(ui->label_name->text());
    ui->lineEdit->setAccessibleDescription(ui->label_tip->text());

    const int base =
        DialogCard::baseWidth(ScreenMetrics::screenMaxSide(), kScreenFactor, kDesignWidth);
    resize(DialogCard::windowSize(base, kDesignHeight, kDesignWidth));
    // Text sizes follow the card's width and are cut to whole pixels: a base of 360 gives 1.2, so
    // 18 becomes 21.
    const double ratio = base / double(kDesignWidth);
    DialogCard::setTextPixels(ui->label_name, int(ratio * 18));
    DialogCard::setTextPixels(ui->lineEdit, int(ratio * 18));
    DialogCard::setTextPixels(ui->label_tip, int(ratio * 14));
    DialogCard::setTextPixels(ui->label_empty, int(ratio * 14));
    DialogCard::setTextPixels(ui->btn_ok, int(ratio * 16));
    DialogCard::setTextPixels(ui->btn_cancel, int(ratio * 16));

    // Typing stops at 30 characters. An empty field is still allowed while editing, and blanks
    // count as characters, so OK has to check the trimmed text itself.
    ui->lineEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^.{1,30}$")), ui->lineEdit));
    connect(ui->lineEdit, &QLineEdit::textChanged, this, &DialogChangeName::textChangeEvent);
}

DialogChangeName::~DialogChangeName()
{
    delete ui;
}

void DialogChangeName::loadName()
{
    ui->lineEdit->setText(CastSettings::getClientName());
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
    // Needed even after setText(): an empty or unchanged name does not clear the notice through
    // textChangeEvent().
    showEmptyName(false);
}

void DialogChangeName::showEmptyName(bool shown)
{
    ui->label_empty->setVisible(shown);
    // A screen reader speaks the notice as the focused field's description.
    ui->lineEdit->setAccessibleDescription(shown ? ui->label_empty->text() : ui->label_tip->text());
}

void DialogChangeName::on_btn_ok_clicked()
{
    const QString name = ui->lineEdit->text().trimmed();
    if (name.isEmpty()) {
        showEmptyName(true);
        ui->lineEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Stored before the signal, so a listener that reads the setting gets the new name. The signal
    // comes even when the name is the same as before.
    CastSettings::setClientName(name);
    showEmptyName(false);
    emit signalNameChange();
    accept();
}

void DialogChangeName::on_btn_cancel_clicked()
{
    reject();
}

void DialogChangeName::on_btn_close_clicked()
{
    reject();
}

void DialogChangeName::textChangeEvent(const QString &text)
{
    // Emptying the field does not bring the notice up; only OK does.
    if (!text.isEmpty()) {
        showEmptyName(false);
    }
}

void DialogChangeName::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DialogCard::paint(this, painter);
}
