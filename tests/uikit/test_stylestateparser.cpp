// The line parser of the kit's state style texts.

#include "tests/uikit/screenoverride.h"
#include "uikit/stylestateparser.h"

#include <gtest/gtest.h>

namespace
{

std::string render(const StyleBlock &block)
{
    return block.toString().toStdString();
}

// The four blocks of parseNamedStyle, rendered.
std::vector<std::string> named(const QString &text, const QString &name,
                               const QString &type = QStringLiteral("QWidget"))
{
    std::vector<std::string> rendered;
    for (const StyleBlock &block : parseNamedStyle(text, name, type)) {
        rendered.push_back(render(block));
    }
    return rendered;
}

// One rule "QWidget#w / { / <line> / }" read by parseStyleBlock.
StyleBlock parseOneLine(const QString &declaration)
{
    const QStringList lines =
        splitStyleLines(QStringLiteral("QWidget#w\n{\n") + declaration + QStringLiteral("\n}"));
    StyleBlock block("w", "QWidget", "", "");
    parseStyleBlock(lines, 0, block);
    return block;
}

} // namespace

TEST(StyleStateParser, SelectorLines)
{
    struct Case {
        const char *line;
        const char *name;
        std::optional<StyleState> state;
    };
    const Case cases[] = {
        {"QWidget#card", "card", StyleState::Normal},
        {"QWidget#card:hover", "card", StyleState::Hover},
        {"QWidget#card:checked", "card", StyleState::Checked},
        {"QWidget#card:disable", "card", StyleState::Disabled},
        {"QWidget#card:disabled", "card", StyleState::Disabled},
        {"QWidget#card:checked:hover", "card", StyleState::Checked},
        {"QWidget#card{", "card", std::nullopt},
        {"}", "card", std::nullopt},
        {"QWidget#other", "card", std::nullopt},
        {"QWidget#Card", "card", std::nullopt},
        // An object name is matched as a substring, so prefixes match too.
        {"QWidget#widget_window_preview_2", "widget_window_preview", StyleState::Normal},
        // An empty name is in every line without braces, the empty one too.
        {"", "", StyleState::Normal},
        {"\tcolor: red;", "", StyleState::Normal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(selectorState(QString::fromUtf8(c.line), QString::fromUtf8(c.name)), c.state);
    }
}

TEST(StyleStateParser, DeclarationLines)
{
    struct Case {
        const char *line;
        QSize screen;
        const char *rendered;
    };
    const Case cases[] = {
        {"\tborder-radius: 12px;", {2880, 1620}, "QWidget#w{border-radius: 18px;}"},
        {"\tborder-radius: 12px;", {1920, 1080}, "QWidget#w{border-radius: 12px;}"},
        {"\tbackground-color: #6D6D6D;", {2880, 1620}, "QWidget#w{background-color: #6D6D6D;}"},
        {"\tborder:3px solid transparent;",
         {2880, 1620},
         "QWidget#w{border:4px solid transparent;}"},
        {"\tmargin-top: -3px;", {3840, 2160}, "QWidget#w{margin-top: -6px;}"},
        {"\tmargin-top: -3px;", {2880, 1620}, "QWidget#w{margin-top: -4px;}"},
        // Images hold colons of their own: with "background" the whole line
        // is kept, tab included; without it the value is cut at the colon.
        {"\tbackground-image: url(:/res/a.png);",
         {2880, 1620},
         "QWidget#w{\tbackground-image: url(:/res/a.png);}"},
        {"\tborder-image: url(:/res/a.png);", {2880, 1620}, "QWidget#w{border-image: url(}"},
        // Each pixel number of a line renders its own value; percent signs
        // and printf conversions stay as written.
        {"\tmargin: 2px 5px 10%;", {2880, 1620}, "QWidget#w{margin: 3px 8px 10%;}"},
        {"\tpadding: 1px 2px 3px 4px;", {3840, 2160}, "QWidget#w{padding: 2px 4px 6px 8px;}"},
        {"\twidth: 50%;", {2880, 1620}, "QWidget#w{width: 50%;}"},
        {"\tcontent: %s %d %n %.0f;", {2880, 1620}, "QWidget#w{content: %s %d %n %.0f;}"},
        {"\tqproperty-text: 5%%;", {2880, 1620}, "QWidget#w{qproperty-text: 5%%;}"},
        // Lines without a colon, empty lines and brace lines are skipped.
        {"\tnonsense", {1920, 1080}, "QWidget#w{}"},
        {"", {1920, 1080}, "QWidget#w{}"},
        {"\t{", {1920, 1080}, "QWidget#w{}"},
        // A carriage return before the line break is dropped from key and
        // value.
        {"\twidth: 4px;\r", {1920, 1080}, "QWidget#w{width: 4px;}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ScreenOverride screen(c.screen.width(), c.screen.height());
        StyleBlock block = parseOneLine(QString::fromUtf8(c.line));
        // A rule whose only lines were skipped has no properties: rendered
        // through wrap to show that nothing was collected.
        const std::string text = block.properties().isEmpty()
                                     ? block.wrap(joinProperties(block.properties())).toStdString()
                                     : render(block);
        EXPECT_EQ(text, c.rendered);
    }
}

TEST(StyleStateParser, PropertyFields)
{
    ScreenOverride screen(2880, 1620);
    const StyleBlock radius = parseOneLine(QStringLiteral("\tborder-radius: 12px;"));
    ASSERT_EQ(radius.properties().size(), 1);
    const StyleProperty &p = radius.properties().first();
    EXPECT_EQ(p.key(), "border-radius");
    EXPECT_EQ(p.format(), ": %.0fpx;");
    EXPECT_EQ(p.value(), 12.0f);
    EXPECT_FLOAT_EQ(p.scale(), 1.5f);

    const StyleBlock marker = parseOneLine(QStringLiteral("\tdefault-checked:true;"));
    ASSERT_EQ(marker.properties().size(), 1);
    EXPECT_EQ(marker.properties().first().key(), "default-checked");
    EXPECT_EQ(marker.properties().first().format(), ":true;");
    EXPECT_EQ(marker.properties().first().value(), 0.0f);

    const StyleBlock negative = parseOneLine(QStringLiteral("\tmargin-top: -3px;"));
    EXPECT_EQ(negative.properties().first().format(), ": -%.0fpx;");
    EXPECT_EQ(negative.properties().first().value(), 3.0f);
}

TEST(StyleStateParser, ScaleIsReadWhenParsing)
{
    const QStringList lines = splitStyleLines(QStringLiteral("QWidget#w\n{\n\twidth: 10px;\n}"));
    StyleBlock block("w", "QWidget", "", "");
    {
        ScreenOverride screen(3840, 2160);
        parseStyleBlock(lines, 0, block);
    }
    ScreenOverride screen(1920, 1080);
    EXPECT_EQ(render(block), "QWidget#w{width: 20px;}") << "the scale of parse time stays";
    parseStyleBlock(lines, 0, block);
    EXPECT_EQ(render(block), "QWidget#w{width: 10px;}");
    // Portrait primary: 1080 wide is factor 1.
    ScreenOverride portrait(1620, 2880);
    parseStyleBlock(lines, 0, block);
    EXPECT_EQ(render(block), "QWidget#w{width: 15px;}");
}

TEST(StyleStateParser, UnclosedRuleKeepsTheBlock)
{
    ScreenOverride screen(1920, 1080);
    StyleBlock block("w", "QWidget", "", "");
    block.setProperties({StyleProperty("color:", "%s;", "red", 0, StyleProperty::kTextScale)});
    const QStringList lines = splitStyleLines(QStringLiteral("QWidget#w\n{\n\twidth: 10px;\n"));
    EXPECT_EQ(parseStyleBlock(lines, 0, block), lines.size());
    EXPECT_EQ(render(block), "QWidget#w{color:red;}");

    const QStringList closed = splitStyleLines(QStringLiteral("QWidget#w\n{\n\twidth: 1px;\n}\n"));
    EXPECT_EQ(parseStyleBlock(closed, 0, block), 3);
    EXPECT_EQ(render(block), "QWidget#w{width: 1px;}");
}

TEST(NamedStyle, FourStatesInOrder)
{
    ScreenOverride screen(1920, 1080);
    const QString text = QStringLiteral("QPushButton#ok\n{\n\tcolor: red;\n}\n"
                                        "QPushButton#ok:hover\n{\n\tcolor: blue;\n}\n"
                                        "QPushButton#ok:disabled\n{\n\tcolor: gray;\n}\n"
                                        "QPushButton#ok:checked\n{\n\tcolor: green;\n}\n");
    const std::vector<std::string> expected{
        "QPushButton#ok{color: red;}", "QPushButton#ok:hover{color: blue;}",
        "QPushButton#ok{color: gray;}", "QPushButton#ok{color: green;}"};
    EXPECT_EQ(named(text, QStringLiteral("ok"), QStringLiteral("QPushButton")), expected);
}

TEST(NamedStyle, EdgeCases)
{
    ScreenOverride screen(1920, 1080);
    const std::vector<std::string> none{"", "", "", ""};

    // A selector on its brace's line is no selector: the rule is ignored.
    EXPECT_EQ(named(QStringLiteral("QWidget#w{\n\tcolor: red;\n}"), QStringLiteral("w")), none);

    // A second rule for one state replaces the first entirely.
    EXPECT_EQ(named(QStringLiteral("QWidget#w\n{\n\tcolor: red;\n\twidth: 1px;\n}\n"
                                   "QWidget#w\n{\n\theight: 2px;\n}"),
                    QStringLiteral("w"))[0],
              "QWidget#w{height: 2px;}");

    // Prefix names: the rule of widget_window_preview_2 is taken by
    // widget_window_preview as well.
    EXPECT_EQ(named(QStringLiteral("QWidget#widget_window_preview_2\n{\n\tcolor: red;\n}"),
                    QStringLiteral("widget_window_preview"))[0],
              "QWidget#widget_window_preview{color: red;}");

    // An empty name makes every line without braces a selector line: the
    // declaration line restarts the normal block, which the closing brace
    // then ends empty, while the hover rule keeps what it read.
    EXPECT_EQ(named(QStringLiteral("QWidget:hover\n{\n\tcolor: red;\n}"), QString()),
              (std::vector<std::string>{"", "QWidget:hover{color: red;}", "", ""}));

    // Named styles drop the tabs of whole-line background declarations.
    EXPECT_EQ(named(QStringLiteral("QWidget#w\n{\n\tbackground: url(:/a.png) no-repeat;\n}"),
                    QStringLiteral("w"))[0],
              "QWidget#w{background: url(:/a.png) no-repeat;}");

    // A rule never closed contributes nothing.
    EXPECT_EQ(named(QStringLiteral("QWidget#w\n{\n\tcolor: red;"), QStringLiteral("w")), none);
}
