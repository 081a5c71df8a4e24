#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

// Parses JSON that came from outside (a receiver, a web answer) into a Qt
// document, as QJsonDocument::fromJson reads it: the same documents are
// taken and refused (a NUL or anything else after the document refuses it,
// ".5" and "232." are numbers, nesting stops at 1024 levels), and strings
// and numbers take the same Qt values (a lone surrogate escape stays the lone
// code unit, integers keep all their digits up to 2^63, a raw NUL inside a
// string is U+0000). Every key of an object is found by a lookup, also where
// fromJson's own object would find none (keys holding raw NULs that differ
// after one). A document without a
// repeated key is read by fromJson itself, which is safe on it. Of repeated
// keys the last one wins, as in fromJson, but Qt 5.15's fromJson leaks the
// earlier value when it is an array or an object, so a document that repeats
// a key is built here instead: there a lone surrogate escape reads as U+FFFD
// and an integer beyond 2^53 as the nearest double that Qt keeps, because
// Qt's own values can hold nothing else.
//
// error, when given, is set on every call: NoError, or an error code and the
// byte offset where parsing stopped (the error codes are Qt's, though not
// always the one fromJson would pick). A failed parse returns a null
// document. Any thread may call it.
QJsonDocument parseJsonDocument(const QByteArray &bytes, QJsonParseError *error = nullptr);
