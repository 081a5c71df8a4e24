/*
 * Registers a bundled icon font once at construction and then sets it, with a glyph, on labels and
 * buttons.
 */
#include "uikit/iconhelper.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QLabel>

IconHelper::IconHelper(QObject *parent) : QObject(parent)
{
    // The id is -1 when loading fails; the family list then stays empty and m_iconFont remains a
    // default QFont.
    const int id =
        QFontDatabase::addApplicationFont(QStringLiteral(":/res/fontawesome-webfont.ttf"));
    const QStringList families =
        id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (!families.isEmpty()) {
        m_iconFont = QFont(families.first());
        m_hasIconFont = true;
    }
}

bool IconHelper::hasIconFont() const
{
    return m_hasIconFont;
}

QFont IconHelper::iconFont() const
{
    return m_iconFont;
}

// The size is written to the shared m_iconFont, so iconFont() afterwards returns the size used
// last.
void IconHelper::setIcon(QLabel *label, QChar glyph, int size)
{
    m_iconFont.setPointSize(size);
    label->setFont(m_iconFont);
    label->setText(glyph);
}

void IconHelper::setIcon(QAbstractButton *button, QChar glyph, int size)
{
    m_iconFont.setPointSize(size);
    button->setFont(m_iconFont);
    button->setText(glyph);
}
