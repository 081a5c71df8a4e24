#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

// Parses JSON that came from outside (a receiver, a web answer) into a Qt
// document. Results are those of QJsonDocument::fromJson: the top level is an
// object or an array, nesting stops at 1024 levels, numbers and strings take
// the same Qt types, and of duplicate keys the last one wins. Unlike
// fromJson in Qt 5.15, a duplicate key whose earlier value is an array or
// an object leaks nothing.
//
// error, when given, is set on every call: NoError, or an error code and the
// byte offset where parsing stopped (the error codes are Qt's, though not
// always the one fromJson would pick). A failed parse returns a null
// document. Any thread may call it.
QJsonDocument parseJsonDocument(const QByteArray &bytes, QJsonParseError *error = nullptr);
