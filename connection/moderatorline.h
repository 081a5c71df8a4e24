#pragma once

#include <QByteArray>
#include <QJsonObject>

// One line of the JSON control channels, as the moderator channel and the
// local control service write it: the object in Qt's indented form (members
// in ascending order of their names, four spaces a level, ": " between name
// and value) with every line feed removed, then one "\n".
QByteArray moderatorLine(const QJsonObject &object);
