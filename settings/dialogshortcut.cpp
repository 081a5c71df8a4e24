#include "settings/dialogshortcut.h"

DialogShortcut::DialogShortcut(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DialogShortcut"));
}

void DialogShortcut::updateUi() {}
