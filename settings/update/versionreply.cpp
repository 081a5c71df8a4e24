/*
 * Turns the body of a version answer into a VersionReply with no error path of its own: fields
 * that are missing or malformed end up with a default, and isJson and isObject tell the caller
 * whether there was anything to read.
 */
#include "settings/update/versionreply.h"

#include "core/jsontext.h"

#include <QJsonObject>
#include <QJsonValue>

#include <climits>
#include <cmath>

namespace
{
int anyToInt(const QJsonValue &value)
{
    if (value.isBool()) {
        return value.toBool() ? 1 : 0;
    }
    if (value.isDouble()) {
        // 3000000000 is limited to 2147483647 and 0.9 truncates to 0; NaN is taken out first
        // because converting it to int is undefined.
        const double number = value.toDouble();
        if (std::isnan(number)) {
            return 0;
        }
        // A huge code is still "not 0".
        return int(qBound(double(INT_MIN), std::trunc(number), double(INT_MAX)));
    }
    if (value.isString()) {
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok);
        return ok ? number : 0;
    }
    return 0;
}

QString textOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}
} // namespace

VersionReply VersionReply::parse(const QByteArray &body)
{
    VersionReply reply;
    const QJsonDocument document = parseJsonDocument(body);
    reply.isJson = !document.isNull();
    reply.isObject = document.isObject();
    if (!reply.isObject) {
        return reply;
    }
    const QJsonObject object = document.object();
    reply.code = anyToInt(object.value(QLatin1String("code")));
    const QJsonValue needUpdate = object.value(QLatin1String("needUpdate"));
    // Only a JSON true counts; 1 or "true" reads as false.
    reply.needUpdate = needUpdate.isBool() && needUpdate.toBool();
    bool ok = false;
    // "122" gives 122, while "12x" or a number beyond int fails and gives 0.
    const int versionCode = textOf(object, "versionCode").toInt(&ok, 10);
    reply.versionCode = ok ? versionCode : 0;
    reply.packageUrl = textOf(object, "packageUrl");
    reply.md5Code = textOf(object, "md5Code");
    reply.updateInfo = textOf(object, "updateInfo");
    const QJsonValue force = object.value(QLatin1String("force_update"));
    reply.forceUpdate = force.isBool() && force.toBool();
    return reply;
}
