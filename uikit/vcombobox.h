#pragma once

#include "uikit/fontstyle.h"
#include "uikit/paddingproperty.h"
#include "uikit/styleproperty.h"

#include <QComboBox>

class QListView;

// The kit's combo box. Its whole look (frame, drop-down button, arrow, popup
// list and the list's items) is held as style records in design pixels, and
// restyle() renders them into two style sheets, one for the box and one for
// its popup list, sized for the screen its parent was created on (the kit's
// VWidget records it). Turning the wheel over the box never changes the
// selection. It declares no meta-object of its own, so Qt reports it as
// "QComboBox"; find it with dynamic_cast. GUI thread only.
class VCombobox : public QComboBox
{
public:
    explicit VCombobox(QWidget *parent = nullptr);

    void restyle();

    QListView *listView() const { return m_listView; }

protected:
    void wheelEvent(QWheelEvent *e) override;

private:
    VCombobox(QWidget *parent, float widthFactor);
    int parentScreenNumber() const;

    QListView *m_listView = nullptr;
    FontStyle m_boxFont;
    FontStyle m_listFont;
    PaddingProperty m_boxPadding;
    PaddingProperty m_itemPadding;
    StyleProperty m_outline;
    StyleProperty m_border;
    StyleProperty m_itemBorder;
    StyleProperty m_itemBackground;
    StyleProperty m_cornerRadius;
    StyleProperty m_boxBackground;
    StyleProperty m_buttonWidth;
    StyleProperty m_buttonHeight;
    StyleProperty m_arrowImage;
};
