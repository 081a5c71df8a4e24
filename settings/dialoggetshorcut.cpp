/*
 * Builds a small card dialog by hand and turns key presses into a shortcut text shown in a label.
 * That label is the only store of the result: setCurrentText fills it, keyPressEvent overwrites it
 * and resultText reads it back. The m_captured flag beside it tells whether the text came from a
 * key press, and it decides whether OK announces a new shortcut.
 */
#include "settings/dialoggetshorcut.h"

#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "uikit/announcement.h"
#include "uikit/dialogcard.h"
#include "uikit/formhelpers.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace FormHelpers;

namespace
{
constexpr int kDesignWidth = 294;
constexpr int kDesignHeight = 177;
} // namespace

// Holds plain pointers to the form's widgets. The widgets belong to the dialog through Qt's parent
// tree, so deleting this object frees none of them.
class Ui_DialogGetShorCut
{
public:
    QWidget *widget_main;
    QLabel *label_tip;
    QLabel *label_result;
    QPushButton *btn_cancel;
    QPushButton *btn_ok;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("DialogGetShorCut"));
        auto *outer = box<QVBoxLayout>(dialog, "verticalLayout_outer");
        outer->setContentsMargins(DialogCard::kInset, DialogCard::kInset, DialogCard::kInset,
                                  DialogCard::kInset);
        widget_main = widget(dialog, "widget_main");
        widget_main->setStyleSheet(
            QStringLiteral("QWidget#widget_main{background:white;border-radius:6px;}"));
        outer->addWidget(widget_main);

        auto *column = box<QVBoxLayout>(widget_main, "verticalLayout");
        column->addItem(vSpacer());
        auto *tipRow = box<QHBoxLayout>(nullptr, "horizontalLayout_tip");
        tipRow->addItem(hSpacer());
        label_tip = named(new QLabel(widget_main), "label_tip");
        label_tip->setWordWrap(true);
        label_tip->setStyleSheet(QStringLiteral("color:black;"));
        tipRow->addWidget(label_tip);
        tipRow->addItem(hSpacer());
        // The stretches are design pixels: 12 + 270 + 12 is the design width of 294, as is the sum
        // for the button row below. The column's five values add up to the design height of 177.
        // Keep these sums when changing a single value.
        setStretches(tipRow, {12, 270, 12});
        column->addLayout(tipRow);
        label_result = named(new QLabel(widget_main), "label_result");
        label_result->setAlignment(Qt::AlignCenter);
        label_result->setStyleSheet(QStringLiteral("color:black;"));
        column->addWidget(label_result);
        auto *buttons = box<QHBoxLayout>(nullptr, "horizontalLayout_buttons");
        buttons->addItem(hSpacer());
        btn_cancel = named(new QPushButton(widget_main), "btn_cancel");
        btn_cancel->setStyleSheet(QStringLiteral(
            "QPushButton{background:white;border:1px solid rgba(233,228,227,1);color:#999999;"
            "border-radius:4px;}QPushButton:hover{background:#EAEAEA;}"));
        buttons->addWidget(btn_cancel);
        buttons->addItem(hSpacer());
        btn_ok = named(new QPushButton(widget_main), "btn_ok");
        btn_ok->setStyleSheet(QStringLiteral("QPushButton{background:#005EB8;color:white;"
                                             "border:1px solid rgba(220,75,41,1);"
                                             "border-radius:4px;}"));
        buttons->addWidget(btn_ok);
        buttons->addItem(hSpacer());
        setStretches(buttons, {131, 64, 22, 64, 13});
        column->addLayout(buttons);
        column->addItem(vSpacer());
        setStretches(column, {19, 24, 90, 26, 18});

        retranslateUi(dialog);
        // Connects on_btn_cancel_clicked and on_btn_ok_clicked by matching the object names
        // btn_cancel and btn_ok. It has to come after the buttons exist under the dialog, and
        // renaming a button or a slot alone breaks the connection without a compile error.
        QMetaObject::connectSlotsByName(dialog);
    }

    void retranslateUi(QDialog *dialog)
    {
        // The trailing space is part of the translation key, so it stays in the source text and is
        // trimmed only for the title.
        dialog->setWindowTitle(
            QCoreApplication::translate("DialogGetShorCut", "please input shortcut ").trimmed());
        label_tip->setText(
            QCoreApplication::translate("DialogGetShorCut", "please input shortcut "));
        btn_cancel->setText(QCoreApplication::translate("DialogGetShorCut", "Cancel"));
        btn_ok->setText(QCoreApplication::translate("DialogGetShorCut", "OK"));
    }
};

DialogGetShorCut::DialogGetShorCut(QWidget *parent) : QDialog(parent), ui(new Ui_DialogGetShorCut)
{
    ui->setupUi(this);
    DialogCard::setCardWindow(this);
    const int a = designWidth(ScreenMetrics::screenMaxSide());
    resize(DialogCard::windowSize(a, kDesignHeight, kDesignWidth));
    // Scale of the texts against the design. On a screen 2560 pixels wide a is 384, so k is about
    // 1.306 and the sizes 14 and 18 become 18 and 23 after truncation.
    const double k = a / double(kDesignWidth);
    for (QWidget *text :
         std::initializer_list<QWidget *>{ui->label_tip, ui->btn_cancel, ui->btn_ok}) {
        DialogCard::setTextPixels(text, int(k * 14));
    }
    DialogCard::setTextPixels(ui->label_result, int(k * 18));
    ui->label_result->clear();
}

DialogGetShorCut::~DialogGetShorCut()
{
    delete ui;
}

int DialogGetShorCut::designWidth(int screenMaxSide)
{
    return DialogCard::baseWidth(screenMaxSide, 0.15, kDesignWidth);
}

void DialogGetShorCut::setCurrentText(const QString &text)
{
    m_captured = false;
    ui->label_result->setText(text);
}

QString DialogGetShorCut::resultText() const
{
    const QString text = ui->label_result->text();
    // Callers get the same word in every language, so a stored "NONE" survives a change of the
    // interface language.
    return text == tr("NONE") ? QStringLiteral("NONE") : text;
}

void DialogGetShorCut::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    LOG_DEBUG() << "DialogGetShorCut::keyPressEvent"
                << " key " << key << " modifiers " << int(modifiers);
    // Qt gives a letter key the same code with or without Shift, so the range covers both cases.
    // Holding Ctrl and Shift and pressing K yields "Ctrl+Shift+K"; a letter without modifiers is
    // accepted too.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        QString text;
        if (modifiers & Qt::ControlModifier) {
            LOG_DEBUG() << "DialogGetShorCut::keyPressEvent"
                        << " Ctrl";
            text += QStringLiteral("Ctrl+");
        }
        if (modifiers & Qt::ShiftModifier) {
            LOG_DEBUG() << "DialogGetShorCut::keyPressEvent"
                        << " shift";
            text += QStringLiteral("Shift+");
        }
        if (modifiers & Qt::AltModifier) {
            LOG_DEBUG() << "DialogGetShorCut::keyPressEvent"
                        << " Alt";
            text += QStringLiteral("Alt+");
        }
        // PortableText keeps the letter independent of the language, like the fixed prefixes.
        text += QKeySequence(key).toString(QKeySequence::PortableText);
        m_captured = true;
        ui->label_result->setText(text);
        // The keys just taken are spoken, whatever has the focus here; by
        // the notification only, since this dialog, read again with a new
        // description, would say them a second time.
        Announcement::notify(this, text);
        return;
    }
    // Ctrl, Shift or Alt arrives as a press of its own before the letter; without this return, the
    // label would show "NONE" in between.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt) {
        return;
    }
    // Escape and Enter end here as well, because the base class handler, which would close the
    // dialog, is not called. "NONE" counts as captured, so OK reports it like any shortcut.
    m_captured = true;
    ui->label_result->setText(tr("NONE"));
    Announcement::notify(this, ui->label_result->text());
}

void DialogGetShorCut::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DialogCard::paint(this, painter);
}

void DialogGetShorCut::on_btn_cancel_clicked()
{
    // Cleared first, so isCaptured() is false after a cancel, although the label still shows the
    // pressed keys.
    m_captured = false;
    reject();
}

void DialogGetShorCut::on_btn_ok_clicked()
{
    // The signal goes out before accept(), so a directly connected slot runs while the dialog is
    // still open. Without a capture the dialog is accepted all the same, just without the signal.
    if (m_captured) {
        emit signalAccept();
    }
    accept();
}
