/*
 * Draws a pressable tile and keeps its look in step with a checked flag. setTabInfo() stores the
 * type, captions and icons; refreshStyle() then derives caption, accessible name, style sheets and
 * icon from those members, so a change of state is a change of m_checked followed by a refresh. A
 * left press changes the flag by type, refreshes and emits the two signals. Type-1 tiles also
 * share a process-wide list, through which setChecked() and setAllChecked() carry a state to the
 * others.
 */
#include "uikit/tabchoosewidget.h"

#include "core/castsettings.h"
#include "uikit/accessiblepressitem.h"
#include "uikit/formhelpers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

namespace
{
// The share-audio tiles, in the order they joined. GUI thread only.
QList<TabChooseWidget *> s_typeOneTiles;

// The look that setupUi() gives a new tile; refreshStyle() replaces it only for types 1 and 5. The
// selectors here and below go by object name, so they stop matching if setupUi() names widget_main
// or label_text differently.
const char kMainStyle[] = "QWidget#widget_main {\n    background: rgba(255, 255, 255, 0.4);\n"
                          "    border-radius: 10px;\n}";
const char kTypeOneCheckedMain[] =
    "QWidget#widget_main { background: rgba(0, 94, 184, 1); border-radius: 10px; }";
const char kTypeOneCheckedText[] = "QLabel#label_text { color: rgb(255, 255, 255); }";
const char kTypeOneMain[] =
    "QWidget#widget_main { background: rgba(255, 255, 255, 0.4); border-radius: 10px; }";
const char kTypeOneText[] = "QLabel#label_text { color: rgb(0, 0, 0); }";
const char kStopMain[] = "QWidget#widget_main {     background-color: rgba(235, 64, 51, 20);     "
                         "border: 1px solid rgba(229, 64, 51, 102);     border-radius: 10px; } "
                         "QWidget#widget_main:hover {     background-color: rgba(235, 64, 51, "
                         "35); } QWidget#widget_main:pressed {     background-color: rgba(235, "
                         "64, 51, 50); }";
const char kStopText[] = "QLabel#label_text { color: #D0103A; }";

} // namespace

// Plain pointers into the widget tree: the labels belong to their Qt parents, and destroying the
// Form deletes no widget.
struct TabChooseWidget::Form {
    QWidget *widget_main = nullptr;
    QWidget *horizontalWidget = nullptr;
    QWidget *widget_icon = nullptr;
    QWidget *widget_text = nullptr;
    QLabel *label_icon = nullptr;
    QLabel *label_text = nullptr;

    void setupUi(QWidget *tile)
    {
        tile->setObjectName(QStringLiteral("TabChooseWidget"));
        tile->resize(280, 28);
        tile->setStyleSheet(QString());
        auto *verticalLayout = FormHelpers::box<QVBoxLayout>(tile, "verticalLayout");

        widget_main = FormHelpers::widget(tile, "widget_main");
        widget_main->setStyleSheet(QLatin1String(kMainStyle));
        verticalLayout->addWidget(widget_main);
        auto *horizontalLayout = FormHelpers::box<QHBoxLayout>(widget_main, "horizontalLayout");

        horizontalWidget = FormHelpers::widget(widget_main, "horizontalWidget");
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding));
        horizontalLayout->addWidget(horizontalWidget);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding));
        // One number per layout item, spacers included. 87 + 106 + 87 is the tile's initial width
        // of 280; further down, 16 + 6 + 84 divides the middle 106, and 6 + 16 + 6 the height of
        // 28.
        FormHelpers::setStretches(horizontalLayout, {87, 106, 87});

        auto *horizontalLayout_2 =
            FormHelpers::box<QHBoxLayout>(horizontalWidget, "horizontalLayout_2");
        widget_icon = FormHelpers::widget(horizontalWidget, "widget_icon");
        widget_text = FormHelpers::widget(horizontalWidget, "widget_text");
        horizontalLayout_2->addWidget(widget_icon);
        horizontalLayout_2->addItem(new QSpacerItem(6, 20, QSizePolicy::Expanding));
        horizontalLayout_2->addWidget(widget_text);
        FormHelpers::setStretches(horizontalLayout_2, {16, 6, 84});

        auto *verticalLayout_2 = FormHelpers::box<QVBoxLayout>(widget_icon, "verticalLayout_2");
        label_icon = new QLabel(widget_icon);
        label_icon->setObjectName(QStringLiteral("label_icon"));
        QFont iconFont = label_icon->font();
        iconFont.setPointSize(1);
        label_icon->setFont(iconFont);
        label_icon->setStyleSheet(QString());
        verticalLayout_2->addItem(
            new QSpacerItem(11, 7, QSizePolicy::Minimum, QSizePolicy::Expanding));
        verticalLayout_2->addWidget(label_icon);
        verticalLayout_2->addItem(
            new QSpacerItem(12, 6, QSizePolicy::Minimum, QSizePolicy::Expanding));
        FormHelpers::setStretches(verticalLayout_2, {6, 16, 6});

        auto *verticalLayout_3 = FormHelpers::box<QVBoxLayout>(widget_text, "verticalLayout_3");
        label_text = new QLabel(widget_text);
        label_text->setObjectName(QStringLiteral("label_text"));
        label_text->setFont(QFont(QStringLiteral("Microsoft YaHei UI")));
        label_text->setStyleSheet(QStringLiteral("color: rgb(0, 0, 0);"));
        verticalLayout_3->addWidget(label_text);

        retranslateUi(tile);
    }

    // Puts the form's own texts back, the caption "Word" among them, so a caller has to set the
    // real caption afterwards.
    void retranslateUi(QWidget *tile)
    {
        tile->setWindowTitle(QCoreApplication::translate("TabChooseWidget", "Form"));
        label_icon->setText(QString());
        label_text->setText(QCoreApplication::translate("TabChooseWidget", "Word"));
    }
};

TabChooseWidget::TabChooseWidget(QWidget *parent)
    : QWidget(parent), m_form(std::make_unique<Form>())
{
    m_form->setupUi(this);
    setCursor(Qt::PointingHandCursor);
    // Every press lands on the tile itself.
    m_form->label_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_form->label_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A screen reader presses the tile as the mouse does, under the caption
    // it shows; Tab reaches it and Space or Return press it.
    AccessiblePressItem::markForKeyboard(this);
    // caption() is still empty here, so this also takes the "Word" of the form off the label.
    refreshStyle();
}

TabChooseWidget::~TabChooseWidget()
{
    // The list holds bare pointers, so a tile must leave it before it is gone. For a tile that
    // never joined, this does nothing.
    s_typeOneTiles.removeAll(this);
}

void TabChooseWidget::setTabInfo(int type, const QString &text, const QString &icon,
                                 const QString &altIcon, float scale, const QString &variant,
                                 int fontSize, const QString &checkedText)
{
    // Type and font size go in first: refreshStyle() and refreshIcon() branch on the type, and
    // setScale() multiplies the font size.
    m_type = type;
    m_fontSize = fontSize;
    m_text = text;
    m_form->label_text->setText(text);
    m_checkedText = checkedText;
    refreshStyle();
    m_icon = icon;
    refreshIcon();
    m_altIcon = altIcon;
    refreshIcon();
    setVariant(variant);
    setScale(scale);
    if (type == 1) {
        // A second setTabInfo() must not list the tile twice. Joining comes before setChecked(),
        // which passes a change on only from a tile that is in the list.
        if (!s_typeOneTiles.contains(this)) {
            s_typeOneTiles.append(this);
        }
        setChecked(CastSettings::getCastVolume() > 0);
    } else {
        setChecked(false);
    }
}

bool TabChooseWidget::isChecked() const
{
    return m_checked;
}

void TabChooseWidget::setChecked(bool checked)
{
    if (checked != m_checked) {
        m_checked = checked;
        if (m_type == 1 && s_typeOneTiles.contains(this)) {
            const QList<TabChooseWidget *> group = s_typeOneTiles;
            for (TabChooseWidget *tile : group) {
                // The others are written directly instead of through setChecked(), so the change
                // is not sent round the group again from each of them.
                if (tile != this && tile->m_checked != checked) {
                    tile->m_checked = checked;
                    tile->refreshStyle();
                }
            }
        }
    }
    // Runs even when the state is unchanged, so setTabInfo() always ends with a full refresh.
    refreshStyle();
}

void TabChooseWidget::setAllChecked(bool checked)
{
    // Each tile is called because a press flips one tile alone and the group may disagree. With A
    // checked by a press and B not, setAllChecked(true) finds nothing to change in A, and B is set
    // by its own call.
    const QList<TabChooseWidget *> group = s_typeOneTiles;
    for (TabChooseWidget *tile : group) {
        tile->setChecked(checked);
    }
}

void TabChooseWidget::setText(const QString &text)
{
    m_text = text;
    m_form->label_text->setText(text);
    setAccessibleName(text);
}

void TabChooseWidget::setCheckedText(const QString &checkedText)
{
    m_checkedText = checkedText;
    refreshStyle();
}

void TabChooseWidget::setIcon(const QString &icon)
{
    m_icon = icon;
    refreshIcon();
}

void TabChooseWidget::setAltIcon(const QString &altIcon)
{
    m_altIcon = altIcon;
    refreshIcon();
}

void TabChooseWidget::setVariant(const QString &variant)
{
    m_variant = variant;
    QWidget *const parts[] = {this, m_form->widget_main, m_form->label_text, m_form->label_icon};
    for (QWidget *part : parts) {
        part->setProperty("variant", variant);
    }
    refreshStyle();
}

void TabChooseWidget::setType(int type)
{
    // Stores the number only; the look follows at the next refreshStyle(), and joining the type-1
    // group is left to setTabInfo().
    m_type = type;
}

int TabChooseWidget::type() const
{
    return m_type;
}

void TabChooseWidget::setScale(float scale)
{
    QFont font = m_form->label_text->font();
    // Computed from the unscaled size, so repeated calls do not add up. Fractions are cut off: 13
    // at scale 1.5 is 19.5 and gives 19, while the icon side becomes 24.
    font.setPixelSize(int(float(m_fontSize) * scale));
    font.setWeight(QFont::Normal);
    m_form->label_text->setFont(font);
    const int side = int(16.0f * scale);
    m_form->label_icon->setFixedSize(side, side);
}

QString TabChooseWidget::caption() const
{
    return m_checked && !m_checkedText.isEmpty() ? m_checkedText : m_text;
}

void TabChooseWidget::refreshStyle()
{
    // The properties are set before the polish below, because that is when style rules keyed on
    // them are matched again.
    QWidget *const parts[] = {this, m_form->widget_main, m_form->label_text, m_form->label_icon};
    for (QWidget *part : parts) {
        part->setProperty("checked", m_checked);
    }
    m_form->label_text->setText(caption());
    setAccessibleName(caption());
    if (m_type == 1) {
        // Share Audio is read as on or off.
        AccessiblePressItem::setChecked(this, m_checked);
    }
    // Type 5 looks the same in both states. Types other than 1 and 5 keep the sheets they already
    // have.
    if (m_type == 1) {
        m_form->widget_main->setStyleSheet(
            QLatin1String(m_checked ? kTypeOneCheckedMain : kTypeOneMain));
        m_form->label_text->setStyleSheet(
            QLatin1String(m_checked ? kTypeOneCheckedText : kTypeOneText));
    } else if (m_type == 5) {
        m_form->widget_main->setStyleSheet(QLatin1String(kStopMain));
        m_form->label_text->setStyleSheet(QLatin1String(kStopText));
    }
    // Rules keyed on the "checked" and "variant" properties take effect only
    // after a new polish.
    for (QWidget *part : parts) {
        part->style()->unpolish(part);
        part->style()->polish(part);
        part->update();
    }
    refreshIcon();
}

void TabChooseWidget::refreshIcon()
{
    QString path;
    // Type 1 uses the two icons the other way round: m_icon is its checked picture and m_altIcon
    // the unchecked one. In both branches an empty checked picture falls back to the unchecked
    // one, so a checked type-4 tile without m_altIcon keeps m_icon.
    if (m_type == 1) {
        path = m_checked && !m_icon.isEmpty() ? m_icon : m_altIcon;
    } else {
        path = m_checked && !m_altIcon.isEmpty() ? m_altIcon : m_icon;
    }
    m_form->label_icon->clear();
    // A border image is stretched over the label, so the picture takes the size set in setScale().
    // An empty path removes the old picture.
    m_form->label_icon->setStyleSheet(
        path.isEmpty() ? QString() : QStringLiteral("border-image: url(%1);").arg(path));
}

void TabChooseWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Types 1 and 4 toggle, type 2 keeps its state, and the rest switch on and stay on: a
        // second press leaves them checked until setChecked(false).
        if (m_type == 1 || m_type == 4) {
            m_checked = !m_checked;
        } else if (m_type != 2) {
            m_checked = true;
        }
        // Only the pressed tile changes: the type-1 group follows setChecked.
        refreshStyle();
        // Sent after the state and look are updated, so a slot that asks isChecked() gets the new
        // value. A slot must not delete the tile directly, as this method goes on using it.
        emit clicked(m_type);
        emit checked(m_type);
    }
    QWidget::mousePressEvent(event);
}

void TabChooseWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // This brings "Word" back, so the caption has to be restored after it. The stored captions
        // are not translated here; whoever set them must supply them in the new language.
        m_form->retranslateUi(this);
        m_form->label_text->setText(caption());
        setAccessibleName(caption());
    }
    QWidget::changeEvent(event);
}
