#pragma once

#include <QBoxLayout>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QString>
#include <QWidget>

#include <initializer_list>

// Small builders for the hand-written forms: named widgets and layouts,
// spacers of the forms' sizes and stretch lists.
namespace FormHelpers
{
template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A plain widget on parent, named.
inline QWidget *widget(QWidget *parent, const QString &name)
{
    auto *created = new QWidget(parent);
    created->setObjectName(name);
    return created;
}

inline QWidget *widget(QWidget *parent, const char *name)
{
    return widget(parent, QLatin1String(name));
}

// A box layout on owner (or free when owner is null) with no spacing and no margins.
template <typename Layout> Layout *box(QWidget *owner, const char *name)
{
    auto *layout = owner ? new Layout(owner) : new Layout();
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

inline QSpacerItem *hSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

inline QSpacerItem *vSpacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

inline void setStretches(QBoxLayout *layout, std::initializer_list<int> stretches)
{
    int index = 0;
    for (int stretch : stretches) {
        layout->setStretch(index++, stretch);
    }
}

// A copy of the widget's font with a new pixel size and weight.
inline void setPixelFont(QWidget *widget, int pixels, int weight)
{
    QFont font = widget->font();
    font.setPixelSize(qMax(1, pixels));
    font.setWeight(weight);
    widget->setFont(font);
}
} // namespace FormHelpers
