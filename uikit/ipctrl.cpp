/*
 * Edits a dotted address in four line edits and moves the focus between them as keys are typed.
 * The control filters the fields' key presses: eventFilter sees a key before the field does,
 * handles moves at the edges and emits signalTextChanged for digits and other keys. That signal is
 * queued to slotTextChanged, which looks at the text after the key was applied and moves on from a
 * finished field. The m_fields array gives the fields the order that all index arithmetic relies
 * on.
 */
#include "uikit/ipctrl.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace
{
constexpr int kFieldCount = 4;
// The alternatives cover 0, 1-9, 10-99, 100-199 and 200-255, so 256 and 01 are refused as they are
// typed.
const char kOctetPattern[] = "^(0|[1-9]|[1-9][0-9]|1[0-9][0-9]|2([0-4][0-9]|5[0-5]))$";
} // namespace

struct IPCtrl::Form {
    QLineEdit *lineEdit = nullptr;
    QLineEdit *lineEdit_2 = nullptr;
    QLineEdit *lineEdit_3 = nullptr;
    QLineEdit *lineEdit_4 = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;

    void setupUi(QFrame *frame)
    {
        frame->setObjectName(QStringLiteral("IPCtrl"));
        frame->resize(312, 37);
        frame->setFrameShape(QFrame::StyledPanel);
        auto *horizontalLayout = new QHBoxLayout(frame);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(10);
        horizontalLayout->setContentsMargins(20, 0, 20, 0);

        const QFont fieldFont(QStringLiteral("微软雅黑"), 12);
        QFont dotFont(QStringLiteral("微软雅黑"), 12);
        dotFont.setBold(true);
        dotFont.setWeight(75);
        auto makeField = [&](const char *name) {
            auto *edit = new QLineEdit(frame);
            edit->setObjectName(QLatin1String(name));
            edit->setFont(fieldFont);
            horizontalLayout->addWidget(edit);
            return edit;
        };
        auto makeDot = [&](const char *name) {
            auto *dot = new QLabel(frame);
            dot->setObjectName(QLatin1String(name));
            dot->setFont(dotFont);
            dot->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
            horizontalLayout->addWidget(dot);
            return dot;
        };
        lineEdit = makeField("lineEdit");
        label = makeDot("label");
        lineEdit_2 = makeField("lineEdit_2");
        label_2 = makeDot("label_2");
        lineEdit_3 = makeField("lineEdit_3");
        label_3 = makeDot("label_3");
        lineEdit_4 = makeField("lineEdit_4");
        retranslateUi(frame);
    }

    void retranslateUi(QFrame *frame)
    {
        frame->setWindowTitle(QCoreApplication::translate("IPCtrl", "Frame"));
        for (QLabel *dot : {label, label_2, label_3}) {
            dot->setText(QCoreApplication::translate("IPCtrl", "."));
        }
    }
};

IPCtrl::IPCtrl(QWidget *parent) : QFrame(parent), m_form(std::make_unique<Form>())
{
    m_form->setupUi(this);
    // Filled before the event filters go in, because eventFilter finds a field by its place in
    // this array.
    m_fields[0] = m_form->lineEdit;
    m_fields[1] = m_form->lineEdit_2;
    m_fields[2] = m_form->lineEdit_3;
    m_fields[3] = m_form->lineEdit_4;
    const QRegularExpression octet{QString::fromLatin1(kOctetPattern)};
    for (QLineEdit *edit : m_fields) {
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignCenter);
        QFont font = edit->font();
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        edit->setFont(font);
        edit->setValidator(new QRegularExpressionValidator(octet, edit));
        edit->installEventFilter(this);
    }
    setFrameShadow(QFrame::Sunken);
    // Queued: the field has applied the key by the time the slot looks.
    connect(this, &IPCtrl::signalTextChanged, this, &IPCtrl::slotTextChanged, Qt::QueuedConnection);
}

IPCtrl::~IPCtrl() = default;

// One empty field is enough for the text "NULL", so callers have to compare with that word, not
// test for an empty string.
QString IPCtrl::text() const
{
    QStringList parts;
    for (const QLineEdit *edit : m_fields) {
        if (edit->text().isEmpty()) {
            return QStringLiteral("NULL");
        }
        parts << edit->text();
    }
    return parts.join(QLatin1Char('.'));
}

void IPCtrl::clear()
{
    for (QLineEdit *edit : m_fields) {
        edit->clear();
    }
    m_fields[0]->setFocus();
}

QLineEdit *IPCtrl::field(int index) const
{
    return index >= 0 && index < kFieldCount ? m_fields[index] : nullptr;
}

// Acts for 0 to 2 only. Selecting the whole text means that the next digit typed replaces the old
// octet.
void IPCtrl::focusNextField(int index)
{
    if (index < 0 || index >= kFieldCount - 1) {
        return;
    }
    QLineEdit *next = m_fields[index + 1];
    next->setFocus(Qt::OtherFocusReason);
    next->setCursorPosition(0);
    next->selectAll();
}

// Acts for 1 to 3 only. The cursor lands at the end, so a further Backspace removes the last digit
// there.
void IPCtrl::focusPreviousField(int index)
{
    if (index <= 0 || index >= kFieldCount) {
        return;
    }
    QLineEdit *previous = m_fields[index - 1];
    previous->setFocus();
    previous->setCursorPosition(previous->text().size());
}

// Compares addresses only and gives -1 for an object that is not one of the fields.
int IPCtrl::indexOf(const QObject *field) const
{
    for (int i = 0; i < kFieldCount; ++i) {
        if (m_fields[i] == field) {
            return i;
        }
    }
    return -1;
}

// The base class call returns false, so the key still goes to the field that was watched, even
// after the focus has moved. A dot moves on and is then refused by the old field's validator.
bool IPCtrl::eventFilter(QObject *watched, QEvent *event)
{
    const int index = indexOf(watched);
    if (index < 0 || event->type() != QEvent::KeyPress) {
        return QFrame::eventFilter(watched, event);
    }
    QLineEdit *edit = m_fields[index];
    const auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Comma:
    case Qt::Key_Period:
        if (!edit->text().isEmpty()) {
            focusNextField(index);
        }
        break;
    case Qt::Key_0:
        // In an empty field the 0 is put in here and the focus moves on; the key then reaches the
        // old field, where "00" is refused and "0" stays. After "1" this is skipped and the field
        // itself makes "10".
        if (edit->text().isEmpty() || edit->text() == QLatin1String("0")) {
            edit->setText(QStringLiteral("0"));
            focusNextField(index);
        }
        emit signalTextChanged(edit);
        break;
    case Qt::Key_Backspace:
        // The same press still goes to the old field, where nothing precedes the cursor, so moving
        // back deletes no digit in the previous field.
        if (edit->text().isEmpty() || edit->cursorPosition() == 0) {
            focusPreviousField(index);
        }
        break;
    case Qt::Key_Left:
        if (edit->cursorPosition() == 0) {
            focusPreviousField(index);
        }
        break;
    case Qt::Key_Right:
        // After selectAll the cursor is at the end, so pressing Right again goes on to the field
        // after that.
        if (edit->text().isEmpty() || edit->cursorPosition() == edit->text().size()) {
            focusNextField(index);
        }
        break;
    default:
        emit signalTextChanged(edit);
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void IPCtrl::slotTextChanged(QLineEdit *field)
{
    const int index = indexOf(field);
    if (index < 0 || index == kFieldCount - 1) {
        return;
    }
    const QString text = field->text();
    // Typing 5 after "25" gives "255" with the cursor at 3 and moves on, while "25" waits for
    // more. A third digit inserted in the middle leaves the cursor before the end, so the focus
    // stays.
    if ((text.size() == 3 && field->cursorPosition() == 3) || text == QLatin1String("0")) {
        QLineEdit *next = m_fields[index + 1];
        next->setFocus(Qt::OtherFocusReason);
        next->selectAll();
    }
}
