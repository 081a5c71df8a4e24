#pragma once

#include <QByteArray>
#include <QString>

// The update server's answer to a version check: one JSON object.
//
//   {"code": 0, "needUpdate": true, "versionCode": "122",
//    "packageUrl": "https://...", "md5Code": "<32 hex digits>",
//    "updateInfo": "release notes, maybe %XX-escaped UTF-8 or HTML",
//    "force_update": false}
//
// Other fields are ignored, and a field of the wrong JSON type reads as
// absent. Pure; any thread.
struct VersionReply {
    // The text was JSON at all, and its top level an object.
    bool isJson = false;
    bool isObject = false;
    // Any JSON value as an integer: a number, numeric text or a boolean;
    // absent or anything else 0. 0 means the answer is valid.
    int code = 0;
    bool needUpdate = false;
    // Text holding a decimal integer; a JSON number or other text reads 0.
    int versionCode = 0;
    QString packageUrl;
    QString md5Code;
    QString updateInfo;
    bool forceUpdate = false;

    static VersionReply parse(const QByteArray &body);
};
