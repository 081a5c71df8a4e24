/*
 * Splits a multi-rule style text into one block per state, then swaps the widget's style sheet
 * between the normal and the checked block as left presses toggle it. The first paint normally
 * triggers the parse, and a pending flag keeps it from running there again. The parse may itself
 * set the checkable and checked flags, so code that stores a state has to parse first. Input
 * events are also passed on as signals, which go out before the base class handles the event.
 */
#include "uikit/vwidgetbutton.h"

#include "uikit/stylestateparser.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>

namespace
{
const QByteArray kDefaultCheckedKey = QByteArrayLiteral("default-checked");
const QByteArray kDefaultCheckedFormat = QByteArrayLiteral(":true;");
} // namespace

VWidgetButton::VWidgetButton(QWidget *parent) : QWidget(parent)
{
    // A filter runs before event(), so filtering itself lets the widget report a double-click
    // ahead of its own handler.
    installEventFilter(this);
}

bool VWidgetButton::setChecked(bool checked)
{
    // Parsing comes before the assignment because it can reset or set the checked flag; the
    // caller's value must win.
    if (!m_checkable) {
        parseIfPending();
    }
    m_checked = checked;
    applyStateStyle();
    return m_checked;
}

bool VWidgetButton::toggleCheckable()
{
    m_checkable = !m_checkable;
    m_checked = false;
    return m_checkable;
}

bool VWidgetButton::setCheckState(bool checkable, bool checked)
{
    m_checkable = checkable;
    m_checked = checked;
    return m_checkable;
}

void VWidgetButton::parseIfPending()
{
    if (m_parsePending) {
        // Cleared before the parse, so a nested call during the style change cannot start a second
        // one.
        m_parsePending = false;
        parseStateStyles();
    }
}

void VWidgetButton::setStateStyleText(const QString &text)
{
    m_stateText = text;
    m_hasStateText = true;
    QStringList shown = text.split(QLatin1Char('\n'));
    // Only the shown copy loses the marker; m_stateText keeps it for the parse. Outer spaces are
    // ignored, but a line with a space after the colon does not match and stays.
    shown.erase(std::remove_if(shown.begin(), shown.end(),
                               [](const QString &line) {
                                   return line.trimmed().toUtf8() ==
                                          kDefaultCheckedKey + kDefaultCheckedFormat;
                               }),
                shown.end());
    setStyleSheet(shown.join(QLatin1Char('\n')));
}

void VWidgetButton::parseStateStyles()
{
    const QString name = objectName();
    const QByteArray utf8Name = name.toUtf8();
    // The flag, not the text, decides, so an empty text that was set still replaces the style
    // sheet. It is used up here; a later direct call reads styleSheet().
    const QString text = m_hasStateText ? m_stateText : styleSheet();
    m_hasStateText = false;
    m_stateText.clear();
    const QStringList lines = splitStyleLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        const std::optional<StyleState> state = selectorState(lines.at(i), name);
        if (!state) {
            continue;
        }
        StyleBlock *block = nullptr;
        switch (*state) {
        case StyleState::Checked:
            m_checkable = true;
            m_checked = false;
            // Each matching selector starts a new block, so a later rule for the same state
            // replaces the earlier one.
            m_checkedBlock = StyleBlock(utf8Name, "QWidget", QByteArray(), QByteArray());
            block = &m_checkedBlock;
            break;
        case StyleState::Hover:
            m_hoverBlock = StyleBlock(utf8Name, "QWidget", QByteArray(), "hover");
            block = &m_hoverBlock;
            break;
        case StyleState::Disabled:
            m_disabledBlock = StyleBlock(utf8Name, "QWidget", QByteArray(), QByteArray());
            block = &m_disabledBlock;
            break;
        case StyleState::Normal:
            m_normalBlock = StyleBlock(utf8Name, "QWidget", QByteArray(), QByteArray());
            block = &m_normalBlock;
            break;
        }
        parseStyleBlock(lines, i, *block);
    }
    // Merging waits until all lines are read, since the checked rule may stand before the normal
    // one.
    if (m_checkable) {
        mergeCheckedBlock();
    }
    applyStateStyle();
}

// The checked rule keeps its own declarations first, without the marker, and
// then every normal declaration whose key it does not redefine.
void VWidgetButton::mergeCheckedBlock()
{
    // The loops walk the blocks' own lists while these copies shrink. Normal color:red; and
    // width:9px; with checked color:blue; and the marker give color:blue; and width:9px;, and the
    // widget starts checked.
    QList<StyleProperty> checkedProperties = m_checkedBlock.properties();
    QList<StyleProperty> normalProperties = m_normalBlock.properties();
    for (const StyleProperty &own : m_checkedBlock.properties()) {
        for (const StyleProperty &normal : m_normalBlock.properties()) {
            if (normal.key() == own.key()) {
                normalProperties.removeAll(normal);
            }
        }
        if (own.key() == kDefaultCheckedKey && own.format() == kDefaultCheckedFormat) {
            m_checked = true;
            checkedProperties.removeAll(own);
        }
    }
    m_checkedBlock.setProperties(checkedProperties + normalProperties);
}

void VWidgetButton::applyStateStyle()
{
    const QByteArray style = (m_checked ? m_checkedBlock.toString() : m_normalBlock.toString()) +
                             m_hoverBlock.toString();
    setStyleSheet(QString::fromUtf8(style));
}

bool VWidgetButton::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::WindowActivate:
        emit signalActive(e);
        break;
    case QEvent::WindowDeactivate:
        emit signalDeactive(e);
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        emit signalTouchEvent(e);
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool VWidgetButton::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == this && e->type() == QEvent::MouseButtonDblClick) {
        emit doubleClicked();
    }
    // The base filter returns false, so the double-click still reaches mouseDoubleClickEvent().
    return QWidget::eventFilter(watched, e);
}

void VWidgetButton::mousePressEvent(QMouseEvent *e)
{
    // The state and style change before checked() goes out, so its slots see the new state.
    // signalMousePress follows for every button. The base handler, which would ignore the event
    // and let it go on to the parent, is not called.
    if (e->button() == Qt::LeftButton) {
        if (m_checkable) {
            m_checked = !m_checked;
            applyStateStyle();
            emit checked(m_checked);
        } else {
            emit clicked();
        }
    }
    emit signalMousePress(e);
}

void VWidgetButton::mouseReleaseEvent(QMouseEvent *e)
{
    emit signalMouseRelease(e);
    QWidget::mouseReleaseEvent(e);
}

void VWidgetButton::mouseDoubleClickEvent(QMouseEvent *e)
{
    // On a widget that is not checkable, a full double-click therefore emits clicked() twice.
    emit signalDoubleClick(e);
    // The base handler treats the double-click as another press, so a
    // checkable widget toggles once more.
    QWidget::mouseDoubleClickEvent(e);
}

void VWidgetButton::mouseMoveEvent(QMouseEvent *e)
{
    emit signalMouseMove(e);
    QWidget::mouseMoveEvent(e);
}

void VWidgetButton::wheelEvent(QWheelEvent *e)
{
    emit signalWheel(e);
    QWidget::wheelEvent(e);
}

void VWidgetButton::enterEvent(QEvent *e)
{
    emit signalEnter(e);
    QWidget::enterEvent(e);
}

void VWidgetButton::leaveEvent(QEvent *e)
{
    emit signalLeave(e);
    QWidget::leaveEvent(e);
}

void VWidgetButton::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass draws its style-sheet background only when
    // asked to through the widget primitive.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    // The painter is closed before the parse replaces the style sheet, so the first frame still
    // shows the unparsed style and the parsed one appears with the next paint.
    painter.end();
    parseIfPending();
}
