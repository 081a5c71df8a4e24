#pragma once

#include <QFont>
#include <QObject>

class QAbstractButton;
class QLabel;

// Shows single glyphs of the packed icon font (":/res/fontawesome-webfont.ttf")
// as the text of labels and buttons. When the font does not load, the
// widgets get the default font and the glyph falls back to it. GUI thread.
class IconHelper : public QObject
{
    Q_OBJECT
public:
    explicit IconHelper(QObject *parent = nullptr);

    // Whether the icon font was found and registered.
    bool hasIconFont() const;
    QFont iconFont() const;

    // The helper's font at `size` points and the one-character text `glyph`.
    void setIcon(QLabel *label, QChar glyph, int size);
    void setIcon(QAbstractButton *button, QChar glyph, int size);

private:
    QFont m_iconFont;
    bool m_hasIconFont = false;
};
