#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

class QWidget;

// Picture buttons show no caption, so assistive technology would announce
// them without a name: a window gives each its name, by the button's object
// name, right after building its form. A name that finds no child of `root`
// is skipped.
//
// GUI thread only.
namespace AccessibleNames
{
void nameChildren(QWidget *root,
                  std::initializer_list<std::pair<const char *, QString>> namesByObject);
} // namespace AccessibleNames
