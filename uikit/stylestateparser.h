#pragma once

#include "uikit/styleblock.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A line-by-line reader of the kit's state style texts. Designers write one
// rule per widget state, the selector and its opening brace on separate
// lines and one declaration a line:
//
//   QWidget#card                    selector line, normal state
//   {                               skipped
//   <tab>border-radius: 12px;       a size, stored as design pixels
//   <tab>background-color: #6D6D6D; a text without pixel numbers
//   }                               ends the rule
//   QWidget#card:checked            selector line, checked state
//   ...
//
// Pixel sizes become "%.0f" placeholders scaled by the UI scale factor of the
// moment of parsing, so the same text parsed on another screen renders other
// sizes. This is not a style-sheet grammar: a selector on the same line as its
// brace is not recognised, and an object name matches as a substring. Nothing
// is reported; lines that fit no rule are skipped. GUI thread (it reads the
// screen metrics).

enum class StyleState { Normal, Hover, Disabled, Checked };

// The style text split at every "\n", empty lines kept ("\r" stays in a line).
QStringList splitStyleLines(const QString &styleText);

// The state that a selector line names, or nothing for a line that is no
// selector line: one without braces that holds the object name. The state is
// the first of ":checked", ":hover", ":disable" in the line, else normal.
std::optional<StyleState> selectorState(const QString &line, const QString &objectName);

// Reads the rule whose selector stands at lines[selectorLine] into `block`.
// Returns the index of the line that closed the rule, or lines.size() when
// none did; only a closed rule replaces the block's properties.
int parseStyleBlock(const QStringList &lines, int selectorLine, StyleBlock &block);
// The same, but tabs are removed from whole-line background declarations.
int parseNamedStyleBlock(const QStringList &lines, int selectorLine, StyleBlock &block);

// The rules of one widget as four blocks: normal, hover, disabled, checked.
// Each state's last selector line wins; only the hover block carries a state
// name (":hover"), the others render with the plain selector. A state
// without a rule gives a default block, which renders as nothing.
QList<StyleBlock> parseNamedStyle(const QString &styleText, const QString &objectName,
                                  const QString &typeName);
