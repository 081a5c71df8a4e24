/*
 * Shows a wrapping list of window entries and keeps at most one of them checked when a choice
 * comes in. The owner fills the list through windowList(), placing a MirrorItem on a list item;
 * this code then finds the entries again by walking the rows. A choice arrives as a signal from an
 * entry, and the other entries are unchecked. An event filter on the list ties its current item to
 * keyboard focus, and emptying the list is announced by a signal.
 */
#include "chooser/windowmirror.h"

#include "chooser/mirroritem.h"
#include "core/loghub.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>

namespace
{
// Starting size only: resize() sets no minimum or maximum, so a parent's layout may stretch or
// shrink the widget.
constexpr int kDesignWidth = 920;
constexpr int kDesignHeight = 142;

// The selectors match by object name, so they work only while the list is called "window_list".
// Items are transparent in every state listed, which leaves an entry's own widget to show that it
// is picked.
const char *const kListStyle = "QListWidget#window_list,\n"
                               "QListWidget#window_list::item,\n"
                               "QListWidget#window_list::item:focus,\n"
                               "QListWidget#window_list::item:hover,\n"
                               "QListWidget#window_list::item:selected,\n"
                               "QListWidget#window_list::item:checked {\n"
                               "    background: transparent;\n"
                               "    border: none;\n"
                               "    outline: none;\n"
                               "}\n"
                               "QScrollBar:vertical {\n"
                               "    width: 12px;\n"
                               "    background: white;\n"
                               "    border-radius: 6px;\n"
                               "    margin: 0px;\n"
                               "    padding: 0px;\n"
                               "}\n"
                               "QScrollBar::handle:vertical {\n"
                               "    background: #EEEEEE;\n"
                               "    width: 12px;\n"
                               "    min-height: 20px;\n"
                               "    border-radius: 6px;\n"
                               "}\n"
                               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {\n"
                               "    height: 0px;\n"
                               "    border: none;\n"
                               "    background: none;\n"
                               "}\n"
                               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {\n"
                               "    background: none;\n"
                               "}\n";
} // namespace

// Holds plain pointers to widgets that belong to the Qt parent tree; destroying the form deletes
// none of them.
struct WindowMirror::Form {
    QHBoxLayout *horizontalLayout = nullptr;
    QListWidget *window_list = nullptr;

    void setupUi(QWidget *widget)
    {
        widget->setObjectName(QStringLiteral("WindowMirror"));
        widget->resize(kDesignWidth, kDesignHeight);
        QFont font = widget->font();
        // Child widgets that set no font of their own inherit this size, so text added here needs
        // its own font.
        font.setPointSize(1);
        widget->setFont(font);

        horizontalLayout = new QHBoxLayout(widget);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        window_list = new QListWidget(widget);
        window_list->setObjectName(QStringLiteral("window_list"));
        window_list->setAccessibleName(
            QCoreApplication::translate("WindowMirror", "Windows to share"));
        window_list->setFocusPolicy(Qt::WheelFocus);
        // Left-to-right flow with wrapping makes rows, and Adjust lays them out again whenever the
        // list changes width.
        window_list->setFlow(QListView::LeftToRight);
        window_list->setWrapping(true);
        window_list->setMovement(QListView::Snap);
        window_list->setResizeMode(QListView::Adjust);
        window_list->setSelectionMode(QAbstractItemView::NoSelection);
        window_list->setAutoScroll(false);
        window_list->setStyleSheet(QString::fromUtf8(kListStyle));
        horizontalLayout->addWidget(window_list, 791);
    }
};

WindowMirror::WindowMirror(QWidget *parent) : QWidget(parent), m_form(std::make_unique<Form>())
{
    m_form->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // Focus events go to the list itself, not to its viewport, so the filter sits on the list. It
    // reads m_form, which is already filled by now.
    m_form->window_list->installEventFilter(this);
}

bool WindowMirror::eventFilter(QObject *watched, QEvent *event)
{
    QListWidget *list = m_form->window_list;
    if (watched == list) {
        // Qt marks a list's current entry focused to assistive technology
        // whether or not the list has the keyboard: a screen reader reading
        // the tree would hear an entry focused beside the control that is.
        // The picked entry becomes current as the keys come in, so the
        // arrows move on from it, and nothing is current once they leave.
        if (event->type() == QEvent::FocusIn) {
            const QList<QListWidgetItem *> picked = list->selectedItems();
            if (!picked.isEmpty()) {
                // NoUpdate moves the current item and leaves the selection alone, so gaining focus
                // can't change the pick. The filter runs before the list's own focus handling.
                list->setCurrentItem(picked.first(), QItemSelectionModel::NoUpdate);
            }
        } else if (event->type() == QEvent::FocusOut) {
            list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
    }
    // The base class returns false, so the list still gets the event.
    return QWidget::eventFilter(watched, event);
}

// Defined here because unique_ptr needs the complete Form to delete it; the header only declares
// the type.
WindowMirror::~WindowMirror() = default;

QListWidget *WindowMirror::windowList() const
{
    return m_form->window_list;
}

void WindowMirror::OnItemSelected(HWND)
{
    // sender() is set only while a signal is being delivered to this object. Called directly, it
    // gives null and every entry is unchecked.
    uncheckAllBut(sender());
}

// Compares by address: with entries A, B and C and B chosen, A and C are unchecked and B isn't
// touched. A null `chosen` matches no entry, so all are unchecked.
void WindowMirror::uncheckAllBut(const QObject *chosen)
{
    QListWidget *list = m_form->window_list;
    for (int row = 0; row < list->count(); ++row) {
        auto *entry = qobject_cast<MirrorItem *>(list->itemWidget(list->item(row)));
        // The cast gives null for a row with no widget or with one of another type; such rows are
        // skipped.
        if (!entry || entry == chosen) {
            continue;
        }
        entry->SetChecked(false);
        LOG_DEBUG() << "unchecke item:" << entry->shownTitle();
    }
}

void WindowMirror::OnUpdateWindowList()
{
    // Cleared before the signal goes out, so directly connected receivers find the list already
    // empty. Item pointers taken from it earlier are invalid from here on.
    m_form->window_list->clear();
    emit signalDeleteItem();
}
