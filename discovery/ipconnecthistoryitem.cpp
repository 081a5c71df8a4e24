/*
 * Shows one history record as a single line, the address followed by the name in brackets when
 * there is one. The constructor builds the label, scales its font and width limit to the screen,
 * and only then composes and shortens the text, because the shortening depends on both.
 */
#include "discovery/ipconnecthistoryitem.h"

#include "core/screenmetrics.h"
#include "uikit/formhelpers.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

using namespace FormHelpers;

// The label is a child of the item, which deletes it; this pointer does not own it.
struct IPConnectHistoryItem::Form {
    QLabel *label = nullptr;

    void setupUi(QWidget *item)
    {
        item->setObjectName(QStringLiteral("IPConnectHistoryItem"));
        item->resize(264, 30);
        auto *horizontalLayout = box<QHBoxLayout>(item, "horizontalLayout");
        label = named(new QLabel(item), "label");
        label->setFont(QFont(QStringLiteral("微软雅黑")));
        label->setStyleSheet(
            QStringLiteral("QLabel{\ncolor:#333333;\n}\nQLabel:selected{\ncolor:white;\n}"));
        // Receiver names are shown as they are, never as markup.
        label->setTextFormat(Qt::PlainText);
        horizontalLayout->addWidget(label);
        retranslateUi(item);
    }

    void retranslateUi(QWidget *item)
    {
        item->setWindowTitle(QCoreApplication::translate("IPConnectHistoryItem", "Form"));
        // Stands only until the constructor puts the record's own text in its place.
        label->setText(
            QCoreApplication::translate("IPConnectHistoryItem", "192.168.0.111 (devices name)"));
    }
};

IPConnectHistoryItem::IPConnectHistoryItem(QWidget *parent, const IPConnectData &record)
    : QWidget(parent), m_form(std::make_unique<Form>())
{
    m_form->setupUi(this);
    const int side = ScreenMetrics::screenMaxSide();
    // Up to 1920 both values keep their defaults. A side of 3840 gives scale 2, a 240 limit grown
    // to 480 and a font size of 24.
    if (side >= 1921) {
        m_scale = float(side) / 1920.0f;
        m_elideWidth = int(float(side) * 240.0f / 1920.0f);
    }
    setPixelFont(m_form->label, int(12 * m_scale), QFont::Normal);

    QString text;
    // A name of blanks alone counts as none, so no empty brackets appear.
    if (record.name.trimmed().isEmpty()) {
        text = tr("%1 ").arg(record.ip);
    } else {
        // One call: a "%1" inside the name stays as it is.
        text = tr("%1 (%2)").arg(record.ip, record.name);
    }
    // Measured after the font is set, or the text would be cut for the wrong size.
    const QFontMetrics metrics(m_form->label->font());
    m_form->label->setText(metrics.elidedText(text, Qt::ElideRight, m_elideWidth));
}

IPConnectHistoryItem::~IPConnectHistoryItem() = default;

QString IPConnectHistoryItem::text() const
{
    // Gives the text as displayed, so a long one comes back shortened with its ellipsis.
    return m_form->label->text();
}
