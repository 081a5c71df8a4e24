/*
 * Parses a tab-separated text file, one record a line, into a plain value that row() and
 * shownRows() then query. The first column picks the record, and lines with another first word are
 * skipped. A repeated "found" or "field" replaces the earlier one, while rows add up in file
 * order.
 */
#pragma once

// The device page's receiver list as the real program's client script
// ("device-list", tests/app/clientscript.cpp) reports it into a file.

#include <QFile>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

struct DeviceListReport {
    struct Row {
        bool shown = false;
        QString ip;
        QString name;
    };
    QString found;
    QRect field;
    QString fieldText;
    QList<Row> rows;

    static DeviceListReport read(const QString &path)
    {
        DeviceListReport report;
        QFile file(path);
        // A file that cannot be opened gives the same default report as an empty one.
        if (!file.open(QIODevice::ReadOnly)) {
            return report;
        }
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.value(0) == QLatin1String("found")) {
                report.found = fields.value(1);
            } else if (fields.value(0) == QLatin1String("field") && fields.size() >= 6) {
                report.field = QRect(fields.at(1).toInt(), fields.at(2).toInt(),
                                     fields.at(3).toInt(), fields.at(4).toInt());
                report.fieldText = fields.at(5);
            } else if (fields.value(0) == QLatin1String("row") && fields.size() >= 4) {
                report.rows.append(Row{fields.at(1) == QLatin1String("1"), fields.at(2),
                                       fields.mid(3).join(QLatin1Char('\t'))});
            }
        }
        return report;
    }
    // The first row with this ip, or null. The pointer goes into rows, so it must not outlive this
    // report or a change to the list.
    const Row *row(const QString &ip) const
    {
        for (const Row &row : rows) {
            if (row.ip == ip) {
                return &row;
            }
        }
        return nullptr;
    }
    int shownRows() const
    {
        int shown = 0;
        for (const Row &row : rows) {
            shown += row.shown ? 1 : 0;
        }
        return shown;
    }
};
