#pragma once

#include "uikit/styleblock.h"

#include <QWidget>

class QMouseEvent;
class QWheelEvent;

// A plain container widget that behaves as a button. When its style text has
// a ":checked" rule it is checkable and switches between the rule of its
// normal state and that of its checked state; a checked rule that holds the
// line "default-checked:true;" makes it start checked.
//
// The form's multi-rule style text is parsed once, at the first paint or at
// the first setChecked() on a widget not yet known to be checkable, whichever
// comes first (see uikit/stylestateparser.h); from then on the widget owns its
// style sheet and a later style sheet from outside is not parsed. Sizes are
// scaled by the UI scale factor of the moment of parsing.
//
// GUI thread only. Every signal is emitted directly from the event handlers;
// the event pointers are valid only during the emission. Touch signals need
// Qt::WA_AcceptTouchEvents, which the owner sets where it wants them.
class VWidgetButton : public QWidget
{
    Q_OBJECT
public:
    explicit VWidgetButton(QWidget *parent = nullptr);

    bool isChecked() const { return m_checked; }
    // Parses first when not yet checkable, stores the state and applies its
    // style; emits nothing. Returns the stored flag.
    bool setChecked(bool checked);
    bool isCheckable() const { return m_checkable; }
    // Inverts checkable and clears checked; applies nothing.
    bool toggleCheckable();
    // Stores both flags; applies nothing. Returns the checkable flag.
    bool setCheckState(bool checkable, bool checked);

    // The form's style text: parsed as given (once, as above), shown until
    // then without its "default-checked:true;" lines. It takes the place of
    // the style sheet for the parse.
    void setStateStyleText(const QString &text);

    // The one-time parse of the current style sheet, ending with
    // applyStateStyle(). Runs at the first paint; callable directly.
    void parseStateStyles();
    // The checked or the normal rule (by the checked flag alone), followed
    // by the hover rule, as the widget's style sheet.
    void applyStateStyle();

    const StyleBlock &normalBlock() const { return m_normalBlock; }
    const StyleBlock &hoverBlock() const { return m_hoverBlock; }
    const StyleBlock &disabledBlock() const { return m_disabledBlock; }
    const StyleBlock &checkedBlock() const { return m_checkedBlock; }

signals:
    // A left press on a widget that is not checkable.
    void clicked();
    // A mouse double-click, seen before signalDoubleClick.
    void doubleClicked();
    // Declared for callers that connect to it; the widget never emits it.
    void hover(bool inOrOut);
    // A left press toggled a checkable widget; the new state.
    void checked(bool isCheck);
    void signalMousePress(QMouseEvent *e);
    void signalMouseRelease(QMouseEvent *e);
    void signalMouseMove(QMouseEvent *e);
    void signalWheel(QWheelEvent *e);
    void signalDoubleClick(QMouseEvent *e);
    // Touch begin, update and end (not cancel).
    void signalTouchEvent(QEvent *e);
    void signalEnter(QEvent *e);
    void signalLeave(QEvent *e);
    void signalDeactive(QEvent *e);
    void signalActive(QEvent *e);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void enterEvent(QEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void parseIfPending();
    void mergeCheckedBlock();

    bool m_checkable = false;
    bool m_checked = false;
    bool m_parsePending = true;
    QString m_stateText;
    bool m_hasStateText = false;
    StyleBlock m_normalBlock;
    StyleBlock m_hoverBlock;
    StyleBlock m_disabledBlock;
    StyleBlock m_checkedBlock;
};
