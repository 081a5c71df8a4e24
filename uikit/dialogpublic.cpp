#include "uikit/dialogpublic.h"

#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "ui_dialogpublic.h"
#include "uikit/dialogcard.h"
#include "uikit/textfit.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace
{
constexpr int kDesignWidth = 350;
constexpr int kDesignHeight = 200;
constexpr double kScreenFactor = 0.182;
constexpr int kTextPixels = 16;
constexpr int kCloseDelayMs = 100;

enum Page { ConfirmPage = 0, RequestPage = 1, MessagePage = 2 };
} // namespace

DialogPublic::DialogPublic(QWidget *parent) : QDialog(parent), ui(new Ui::DialogPublic)
{
    ui->setupUi(this);
    DialogCard::setCardWindow(this, Qt::Tool);

    const int base =
        DialogCard::baseWidth(ScreenMetrics::screenMaxSide(), kScreenFactor, kDesignWidth);
    resize(DialogCard::windowSize(base, kDesignHeight, kDesignWidth));
    const int pixels = int(base / double(kDesignWidth) * kTextPixels);
    for (QWidget *widget :
         {static_cast<QWidget *>(ui->label_msg), static_cast<QWidget *>(ui->btn_ok),
          static_cast<QWidget *>(ui->btn_cancel), static_cast<QWidget *>(ui->label_request_msg),
          static_cast<QWidget *>(ui->btn_cancel_request), static_cast<QWidget *>(ui->label_msg_msg),
          static_cast<QWidget *>(ui->btn_OK_msg)}) {
        QFont font = widget->font();
        font.setPixelSize(pixels);
        font.setWeight(QFont::Normal);
        widget->setFont(font);
    }
    setModal(true);
}

DialogPublic::~DialogPublic()
{
    delete ui;
}

void DialogPublic::showPage(int index)
{
    // A question still open is closed without an answer.
    if (isVisible()) {
        reject();
    }
    ui->stackedWidget->setCurrentIndex(index);
}

void DialogPublic::present(QWidget *focused, const QString &name, const QString &text)
{
    setWindowTitle(name);
    // A screen reader keeps a name it read before (the form's placeholder,
    // the last notice) until it hears it changed.
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    for (QWidget *button :
         {static_cast<QWidget *>(ui->btn_ok), static_cast<QWidget *>(ui->btn_cancel),
          static_cast<QWidget *>(ui->btn_cancel_request), static_cast<QWidget *>(ui->btn_OK_msg)}) {
        button->setAccessibleDescription(button == focused ? text : QString());
    }
    setModal(true);
    show();
    raise();
    activateWindow();
    // After the show: a focus given while the page was hidden moves it
    // nowhere a screen reader hears.
    focused->setFocus(Qt::OtherFocusReason);
}

// What a receiver names may be long and without a blank: the message is
// fitted to its column (stretches 25, 300 and 25 across the card, 135 of
// 200 down it), so the card and its buttons stay on the screen.
void DialogPublic::showFitted(QLabel *label, const QString &text)
{
    const int width = TextFit::share(this->width(), 300, 350);
    const int lines =
        TextFit::share(height(), 135, 200) / qMax(1, label->fontMetrics().lineSpacing());
    // A line less than would fill it: the card keeps its margin around the text.
    TextFit::showFitted(label, text, width, qMax(1, lines - 1));
}

void DialogPublic::showInvitation(const QString &title, const QString &text)
{
    showPage(ConfirmPage);
    showFitted(ui->label_msg, text);
    // Deny keeps the focus, so that a stray Return accepts nothing. A
    // screen reader reads the message as the dialog's own text when the
    // dialog comes up, so Deny carries none: it would be said twice.
    present(ui->btn_cancel, title.isEmpty() ? text : title, QString());
}

void DialogPublic::showRequestWaiting(const QString &, const QString &text)
{
    showPage(RequestPage);
    showFitted(ui->label_request_msg, text);
    present(ui->btn_cancel_request, text, text);
}

void DialogPublic::showMessage(const QString &, const QString &text)
{
    LOG_DEBUG().noquote().nospace() << "DialogPublic::showMessage"
                                    << " msg:" << text;
    showPage(MessagePage);
    showFitted(ui->label_msg_msg, text);
    present(ui->btn_OK_msg, text, text);
}

void DialogPublic::on_btn_cancel_clicked()
{
    reject();
    emit denyInviteCastSignal();
}

void DialogPublic::on_btn_ok_clicked()
{
    accept();
    emit allowInviteCastSignal();
}

void DialogPublic::on_btn_cancel_request_clicked()
{
    reject();
    emit cancelRequestSignal();
}

void DialogPublic::on_btn_OK_msg_clicked()
{
    LOG_DEBUG().noquote() << "DialogPublic::on_btn_OK_msg_clicked";
    ui->label_msg_msg->clear();
    QTimer::singleShot(kCloseDelayMs, this, &QDialog::accept);
}

// Every way out of a question answers it as its Cancel does: a request is
// withdrawn, an invitation denied, so that nothing asked stays open without
// an answer, nor waits for its time-out.
bool DialogPublic::answerAsCancel()
{
    if (!isVisible()) {
        return false;
    }
    if (ui->stackedWidget->currentIndex() == RequestPage) {
        on_btn_cancel_request_clicked();
        return true;
    }
    if (ui->stackedWidget->currentIndex() == ConfirmPage) {
        on_btn_cancel_clicked();
        return true;
    }
    return false;
}

void DialogPublic::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        answerAsCancel()) {
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogPublic::closeEvent(QCloseEvent *event)
{
    if (!answerAsCancel()) {
        QDialog::closeEvent(event);
    }
}

void DialogPublic::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DialogCard::paint(this, painter);
}
