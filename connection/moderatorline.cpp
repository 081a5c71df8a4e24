/*
 * Serialises an object to one line; JSON escapes line feeds inside strings, so removing the raw
 * ones alters no value.
 */
#include "connection/moderatorline.h"

#include <QJsonDocument>

QByteArray moderatorLine(const QJsonObject &object)
{
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Indented);
    line.replace('\n', QByteArray());
    line.append('\n');
    return line;
}
