// Text from outside fitted to a card's column: measured with the widgets'
// own font, what is shown keeps to the width and lines asked for, keeps
// the text's start and end, never splits a character, and the tip shows it
// whole and as text.

#include "uikit/textfit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace
{

constexpr QChar kBreak(0x200B);

// The widest run between the places Qt may wrap at (blanks, zero-width
// spaces).
int widestRun(const QString &text, const QFontMetrics &metrics)
{
    int widest = 0;
    for (const QString &run : text.split(QRegularExpression(QStringLiteral("[\\s\\x{200B}]")))) {
        widest = qMax(widest, metrics.horizontalAdvance(run));
    }
    return widest;
}

} // namespace

TEST(TextFit, AColumnHoldsAnyText)
{
    QLabel label;
    const QFontMetrics metrics = label.fontMetrics();
    const int width = 200;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two halves
    const struct Case {
        const char *name;
        QString text;
        bool cut;
    } cases[] = {
        {"short text as it is", QStringLiteral("Room 4 invites you"), false},
        // Three lines' worth of six.
        {"a long name without a blank",
         QString(3 * width / metrics.horizontalAdvance(QLatin1Char('W')), QLatin1Char('W')), false},
        {"emoji without a blank", emoji.repeated(3 * width / metrics.horizontalAdvance(emoji)),
         false},
        {"too long for the lines",
         QStringLiteral("start_") + QString(2000, QLatin1Char('m')) + QStringLiteral("_end.mp4"),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool cut = !c.cut;
        const QString shown = TextFit::fitColumn(c.text, metrics, width, 6, &cut);
        EXPECT_EQ(cut, c.cut);
        EXPECT_LE(widestRun(shown, metrics), width);
        QString unbroken = shown;
        unbroken.remove(kBreak);
        if (!c.cut) {
            EXPECT_EQ(unbroken, c.text);
        } else {
            EXPECT_TRUE(unbroken.startsWith(QStringLiteral("start_")));
            EXPECT_TRUE(unbroken.endsWith(QStringLiteral("_end.mp4")));
            EXPECT_LE(metrics.horizontalAdvance(unbroken), width * 5);
        }
        for (int i = 0; i < shown.size(); ++i) {
            EXPECT_FALSE(shown.at(i).isHighSurrogate() &&
                         (i + 1 == shown.size() || !shown.at(i + 1).isLowSurrogate()))
                << "a character split at " << i;
        }
    }
}

TEST(TextFit, TheLabelSaysTheTextWholeAndAsText)
{
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    const QString name = QStringLiteral("<b>Room</b>\n") + QString(600, QLatin1Char('x'));
    TextFit::showFitted(&label, name, 200, 3);
    EXPECT_EQ(label.accessibleName(),
              QStringLiteral("<b>Room</b> ") + QString(600, QLatin1Char('x')));
    QString tip = label.toolTip();
    tip.remove(kBreak);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("<qt>&lt;b&gt;Room&lt;/b&gt; x")));
    EXPECT_TRUE(tip.contains(QString(600, QLatin1Char('x'))));

    TextFit::showFitted(&label, QStringLiteral("Room 4"), 200, 3);
    EXPECT_EQ(label.text(), QStringLiteral("Room 4"));
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(TextFit, WhatAPersonCannotSeeIsABlank)
{
    EXPECT_EQ(TextFit::withVisibleBlanks(QStringLiteral("a\nb\tc\x7f"
                                                        "d\u2028e")),
              QStringLiteral("a b c d e"));
    EXPECT_EQ(TextFit::withVisibleBlanks(QStringLiteral("\u00d6sterreich \U0001F600")),
              QStringLiteral("\u00d6sterreich \U0001F600"));
}
