/*
 * Runs one file offer at a time, from showMessage, which starts the clock and fills in the text,
 * to done, where every ending arrives. Save stops the clock and opens the chooser, whose answer
 * goes to pathChosen and ends the offer as accepted, declined or timed out. Because the chooser
 * does not block, its answer may come after the offer has ended; a serial number that done
 * advances tells such an answer apart.
 */
#include "uikit/dialogsavefile.h"

#include "core/loghub.h"
#include "core/tickclock.h"
#include "uikit/dialogcard.h"
#include "uikit/filequestion.h"
#include "uikit/formhelpers.h"
#include "uikit/textfit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
constexpr int kDesignWidth = 340;
constexpr int kDesignHeight = 234;
constexpr double kScreenFactor = 0.177;
constexpr int kTextPixels = 16;

// Makes a new item on each call, since the layout it is added to takes ownership.
QSpacerItem *hSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QWidget *defaultChooser(QWidget *over, const QString &caption, const QString &path,
                        const QString &filter, const DialogSaveFile::Answer &answer)
{
    // Over the incoming-file dialog, whose save button opened it. The path
    // given whole: the chooser opens in its folder with its name filled in.
    return openFileQuestion(over, caption, path, filter, QFileDialog::AcceptSave, answer);
}

} // namespace

// The pointers own nothing: the widgets belong to the dialog through their parents. Object names
// matter here, as both the style sheets and the dialog's automatic slot connections find the
// buttons by them.
struct DialogSaveFile::Form {
    QLabel *label_msg = nullptr;
    QPushButton *btn_cancel = nullptr;
    QPushButton *btn_save = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("DialogSaveFile"));
        // Only a starting size; the constructor's applyShape call replaces it.
        dialog->resize(360, 234);
        dialog->setStyleSheet(QStringLiteral(
            "QDialog{\nborder: 1px solid white; \nbackground:rgba(255,255,255,1);\n}"));
        auto *horizontalLayout = FormHelpers::box<QHBoxLayout>(dialog, "horizontalLayout");
        QWidget *widget_main = FormHelpers::widget(dialog, "widget_main");
        horizontalLayout->addWidget(widget_main);
        auto *horizontalLayout_2 = FormHelpers::box<QHBoxLayout>(widget_main, "horizontalLayout_2");
        // Equals DialogCard::kInset, so that the contents stay on the card and off the shadow.
        horizontalLayout_2->setContentsMargins(10, 10, 10, 10);
        QWidget *widget_3 = FormHelpers::widget(widget_main, "widget_3");
        horizontalLayout_2->addWidget(widget_3);
        auto *verticalLayout_3 = FormHelpers::box<QVBoxLayout>(widget_3, "verticalLayout_3");

        // Only the family lasts: applyShape later replaces the point size with a pixel size.
        const QFont font(QStringLiteral("微软雅黑"), 8);
        QWidget *widget_4 = FormHelpers::widget(widget_3, "widget_4");
        auto *horizontalLayout_3 = FormHelpers::box<QHBoxLayout>(widget_4, "horizontalLayout_3");
        label_msg = new QLabel(widget_4);
        label_msg->setObjectName(QStringLiteral("label_msg"));
        // Rich text: the message's font tag colours the sender's name.
        label_msg->setTextFormat(Qt::AutoText);
        label_msg->setAlignment(Qt::AlignCenter);
        label_msg->setWordWrap(true);
        label_msg->setFont(font);
        label_msg->setStyleSheet(QStringLiteral("color:#666666;"));
        horizontalLayout_3->addItem(hSpacer());
        horizontalLayout_3->addWidget(label_msg);
        horizontalLayout_3->addItem(hSpacer());
        // The message gets 300 of 350 parts. showMessage computes its text width from the same
        // numbers, so change both together.
        FormHelpers::setStretches(horizontalLayout_3, {25, 300, 25});

        QWidget *widget_2 = FormHelpers::widget(widget_3, "widget_2");
        auto *horizontalLayout_4 = FormHelpers::box<QHBoxLayout>(widget_2, "horizontalLayout_4");
        btn_cancel = new QPushButton(widget_2);
        btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
        btn_cancel->setFont(font);
        btn_cancel->setStyleSheet(
            QStringLiteral("QPushButton#btn_cancel{\nborder-radius:4px;\nborder:1px solid "
                           "rgba(233,228,227,1);\nbackground-color:white;\ncolor:#999999;\n}\n"
                           "QPushButton#btn_cancel:hover{\nbackground-color:#EAEAEA;\n}"));
        btn_save = new QPushButton(widget_2);
        btn_save->setObjectName(QStringLiteral("btn_save"));
        btn_save->setFont(font);
        btn_save->setStyleSheet(QStringLiteral(
            "QPushButton#btn_save{\nborder-radius:4px;\nbackground:#005EB8;\ncolor:white;\n}"));
        horizontalLayout_4->addItem(hSpacer());
        horizontalLayout_4->addWidget(btn_cancel);
        horizontalLayout_4->addItem(hSpacer());
        horizontalLayout_4->addWidget(btn_save);
        horizontalLayout_4->addItem(hSpacer());
        FormHelpers::setStretches(horizontalLayout_4, {60, 80, 60, 80, 60});

        verticalLayout_3->addWidget(widget_4);
        verticalLayout_3->addWidget(widget_2);
        verticalLayout_3->addItem(
            new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        FormHelpers::setStretches(verticalLayout_3, {149, 40, 25});

        retranslateUi(dialog);
    }

    void retranslateUi(QDialog *dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("DialogSaveFile", "Dialog"));
        // A placeholder until the first showMessage.
        label_msg->setText(QCoreApplication::translate("DialogSaveFile", "TextLabel"));
        btn_cancel->setText(QCoreApplication::translate("DialogSaveFile", "Cancel"));
        btn_save->setText(QCoreApplication::translate("DialogSaveFile", "save"));
    }
};

DialogSaveFile::DialogSaveFile(QWidget *parent)
    : QDialog(parent), m_form(std::make_unique<Form>()), m_offerTimer(new QTimer(this)),
      m_chooser(defaultChooser)
{
    m_form->setupUi(this);
    // Connects on_btn_save_clicked and on_btn_cancel_clicked by the buttons' object names, so it
    // must follow setupUi, and renaming a button or a slot breaks the link without a compile
    // error.
    QMetaObject::connectSlotsByName(this);
    DialogCard::setCardWindow(this);
    // The design width is passed twice, as the minimum and as the scale's reference, so the card
    // never gets narrower than 340 and the text never smaller than 16 pixels.
    DialogCard::applyShape(this,
                           {kScreenFactor, kDesignWidth, kDesignWidth, kDesignHeight, kTextPixels},
                           {m_form->label_msg, m_form->btn_cancel, m_form->btn_save});

    m_offerTimer->setObjectName(QStringLiteral("offerTimer"));
    m_offerTimer->setSingleShot(true);
    connect(m_offerTimer, &QTimer::timeout, this, &DialogSaveFile::checkTimeout);
}

// Defined here because unique_ptr needs the complete Form to delete it.
DialogSaveFile::~DialogSaveFile() = default;

void DialogSaveFile::showMessage(const QString &server, const QString &fileName)
{
    // The time runs from this call, not from when the dialog is shown. The restart comes before
    // the old offer is rejected below, which works because done leaves the timer alone.
    m_offerTimer->stop();
    m_offerTimer->start(kOfferMs);
    m_offerTick = TickClock::now();

    // Both names come from the receiver: escaped, and filled in one call so
    // that a "%1" inside either stays literal. Each is cut in its middle
    // where it would not fit the card's width on a line of its own, so the
    // dialog keeps its size whatever name it shows; the whole message is
    // the label's tool tip and accessible name.
    const QFontMetrics metrics(m_form->label_msg->font());
    // The message's column: stretches 25, 300 and 25 across the card.
    const int width = TextFit::share(this->width(), 300, 350);
    // Cut before escaping: the width is then measured on the visible characters, and the cut
    // cannot split an entity such as &amp;.
    const QString shownServer = TextFit::elideMiddle(server, metrics, width);
    const QString shownFile = TextFit::elideMiddle(fileName, metrics, width);
    const QString message = tr("server %1,send file %2")
                                .arg(QStringLiteral("<font color = #DC4B29>") +
                                         shownServer.toHtmlEscaped() + QStringLiteral("</font>"),
                                     shownFile.toHtmlEscaped());
    const QString whole = tr("server %1,send file %2").arg(server, fileName);
    // Without line breaks, a name cannot spread the log entry over several lines.
    QString logged = message;
    logged.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    LOG_DEBUG() << "DialogSaveFile::showMessage"
                << " msg:" << logged;

    // Ends the earlier offer while its own text and file name are still set, so code reacting to
    // that result does not meet the new offer's. It also closes that offer's chooser.
    if (isVisible()) {
        reject();
    }
    m_form->label_msg->setText(message);
    TextFit::describeWhole(m_form->label_msg, whole,
                           shownServer != server || shownFile != fileName);
    m_fileName = fileName;
}

QString DialogSaveFile::savePath() const
{
    return m_savePath;
}

void DialogSaveFile::setSaveFileChooser(SaveFileChooser chooser)
{
    // Keeps m_chooser from ever being empty, so the save button can call it unchecked.
    m_chooser = chooser ? std::move(chooser) : SaveFileChooser(defaultChooser);
}

QString DialogSaveFile::proposedFolder()
{
    // A download folder that does not exist would open the question in the
    // working folder.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

// For "a\b/c.txt" the last separator is at 3 and "c.txt" remains. Without a separator the index is
// -1 and the whole name is kept; "docs/" gives an empty name, and the chooser is then offered just
// the folder.
QString DialogSaveFile::proposedName(const QString &offered)
{
    // Both separators: receivers may name files the way their own system does.
    const int cut = offered.lastIndexOf(QRegularExpression(QStringLiteral("[/\\\\]")));
    // What a person can see: a line feed or a tab becomes a blank, and a
    // name of blanks alone is none.
    const QString last = TextFit::withVisibleBlanks(offered.mid(cut + 1)).trimmed();
    if (last == QLatin1String(".") || last == QLatin1String("..")) {
        return QString();
    }
    return last;
}

void DialogSaveFile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DialogCard::paint(this, painter);
}

void DialogSaveFile::on_btn_cancel_clicked()
{
    m_offerTimer->stop();
    reject();
}

void DialogSaveFile::on_btn_save_clicked()
{
    // Choosing a path may take longer than the offer's time; its age is looked at again only if
    // the chooser is cancelled.
    m_offerTimer->stop();
    if (m_chooserWindow) {
        return; // already asked
    }
    const QString proposal = proposedFolder() + QLatin1Char('/') + proposedName(m_fileName);
    // The callback may outlive both offer and dialog, so it carries the serial by value and a
    // guarded pointer. If it holds 4 and done has since made the serial 5, the answer is dropped.
    const quint64 offer = m_offerSerial;
    const QPointer<DialogSaveFile> self(this);
    QWidget *chooser = m_chooser(this, tr("save"), proposal, QStringLiteral("All Files(*.*)"),
                                 [self, offer](const QString &path) {
                                     if (self && self->m_offerSerial == offer) {
                                         self->pathChosen(path);
                                     }
                                 });
    // An answer given at once has ended the offer already.
    if (m_offerSerial == offer) {
        // Not stored after an immediate answer, as a window still remembered then would make the
        // next offer's Save return early.
        m_chooserWindow = chooser;
    }
}

void DialogSaveFile::pathChosen(const QString &path)
{
    // Forgotten first, so that done does not close a chooser that is just delivering its answer.
    m_chooserWindow = nullptr;
    m_savePath = path;
    QString logged = m_savePath;
    logged.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    LOG_DEBUG() << "DialogSaveFile::on_btn_save_clicked"
                << " savePath " << logged;
    if (!m_savePath.isEmpty()) {
        accept();
        return;
    }
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is
    // 512. A cancel at exactly 10000 still counts as declined, at 10001 as timed out.
    const uint32_t elapsed = TickClock::now() - m_offerTick;
    if (elapsed <= uint32_t(kOfferMs)) {
        reject();
    } else {
        done(kTimedOut);
    }
}

// Both buttons stop the timer, so this runs only for an offer on which neither was pressed.
void DialogSaveFile::checkTimeout()
{
    // An offer left some other way (Escape, a close) has ended already.
    if (isVisible()) {
        done(kTimedOut);
    }
}

// QDialog's accept and reject call this virtual method, and closing a visible dialog rejects it,
// so the cleanup covers those endings as well as the time-out.
void DialogSaveFile::done(int result)
{
    // Advanced before the chooser is closed, since closing may make it answer, and that answer
    // must no longer match.
    ++m_offerSerial;
    if (QWidget *chooser = m_chooserWindow) {
        // Cleared before the close, so that a nested call finds no chooser to close again.
        m_chooserWindow = nullptr;
        chooser->close();
    }
    QDialog::done(result);
}
