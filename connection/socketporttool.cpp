#include "connection/socketporttool.h"

#include "core/jsontext.h"
#include "core/loghub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QVariantMap>

namespace
{
// The names under which the report lists each service: its default port.
const char *const kReportKeys[] = {"51030", "51040", "51060", "52020", "52030", "57395"};
} // namespace

const std::array<int, socketPortTool::kSlotCount> &socketPortTool::defaultPorts()
{
    // The seventh value is kept and reset with the others but read by nobody.
    static const std::array<int, kSlotCount> defaults{51030, 51040, 51060, 52020,
                                                      52030, 57395, 54696};
    return defaults;
}

socketPortTool::socketPortTool()
{
    resetPorts();
}

socketPortTool *socketPortTool::instance()
{
    // A function-local static is created once even when first calls race;
    // it is never destroyed, so it outlives every caller.
    static socketPortTool *const table = new socketPortTool;
    return table;
}

void socketPortTool::resetPorts()
{
    const auto &defaults = defaultPorts();
    for (int i = 0; i < kSlotCount; ++i) {
        m_ports[i].store(defaults[i], std::memory_order_release);
    }
}

void socketPortTool::pausePortJson(const QString &text)
{
    LOG_DEBUG() << "socketPortTool::pausePortJson"
                << " content " << text;
    if (text.isEmpty()) {
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = parseJsonDocument(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return;
    }
    const QJsonObject report = document.object();
    if (!report.value(QStringLiteral("hasChanged")).toBool(false)) {
        return;
    }
    const QVariantMap ports = report.value(QStringLiteral("ports")).toObject().toVariantMap();
    for (int i = 0; i < 6; ++i) {
        const QVariant value = ports.value(QString::fromLatin1(kReportKeys[i]));
        if (!value.isValid() || value.isNull()) {
            continue;
        }
        // A JSON number arrives as a double and is taken to the nearest
        // integer; anything else converts by the usual variant rules. A port
        // the channels could never connect to must not replace a usable one.
        const double port = value.type() == QVariant::Double
                                ? value.toDouble()
                                : static_cast<double>(value.toLongLong());
        if (!(port >= 0.5 && port < 65535.5)) { // also false for NaN
            LOG_DEBUG() << "socketPortTool::pausePortJson ignores port" << value.toString() << "for"
                        << kReportKeys[i];
            continue;
        }
        m_ports[i].store(qRound(port), std::memory_order_release);
    }
}
