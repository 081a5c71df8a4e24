#pragma once

// A translator that notes every text the program looks up and answers none,
// so each lookup goes on to the translators installed before it. Installed
// last (the application asks the last installed first), it sees them all.

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <set>
#include <tuple>

class LookupRecorder : public QTranslator
{
public:
    LookupRecorder() { QCoreApplication::installTranslator(this); }
    ~LookupRecorder() override { QCoreApplication::removeTranslator(this); }

    QString translate(const char *context, const char *source, const char *disambiguation,
                      int) const override
    {
        if (source && *source) {
            m_looked.insert({QString::fromUtf8(context), QString::fromUtf8(source),
                             QString::fromUtf8(disambiguation)});
        }
        return QString();
    }
    bool isEmpty() const override { return false; }

    bool wasLookedUp(const char *context, const char *source) const
    {
        return m_looked.count({QString::fromUtf8(context), QString::fromUtf8(source), QString()});
    }

    // "context / text" of every text of ours looked up so far that the
    // catalogue holds no translation for. Qt's own contexts (QLineEdit and
    // the like) carry Qt's texts, and style sheets that some forms pass
    // through the translator are never shown: both are left out.
    QStringList missingFrom(const QString &catalogue) const
    {
        QTranslator translations;
        if (!translations.load(catalogue)) {
            return {QStringLiteral("cannot load ") + catalogue};
        }
        QStringList missing;
        for (const Lookup &lookup : m_looked) {
            const QString &context = lookup.context;
            if ((context.size() > 1 && context[0] == QLatin1Char('Q') && context[1].isUpper()) ||
                isStyleSheet(lookup.source)) {
                continue;
            }
            const QByteArray c = context.toUtf8();
            const QByteArray s = lookup.source.toUtf8();
            const QByteArray d = lookup.disambiguation.toUtf8();
            if (translations.translate(c, s, d.isEmpty() ? nullptr : d.constData()).isEmpty()) {
                missing << context + QStringLiteral(" / ") + lookup.source;
            }
        }
        return missing;
    }

private:
    static bool isStyleSheet(const QString &text)
    {
        static const QRegularExpression rules(QStringLiteral(R"(\{[^{}]*\})"));
        static const QRegularExpression declarations(
            QStringLiteral(R"(^(\s*[a-z-]+\s*:[^;]*;)+\s*$)"));
        return rules.match(text).hasMatch() || declarations.match(text).hasMatch();
    }

    struct Lookup {
        QString context;
        QString source;
        QString disambiguation;
        bool operator<(const Lookup &other) const
        {
            return std::tie(context, source, disambiguation) <
                   std::tie(other.context, other.source, other.disambiguation);
        }
    };
    mutable std::set<Lookup> m_looked;
};
