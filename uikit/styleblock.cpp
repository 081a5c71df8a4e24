#include "uikit/styleblock.h"

namespace
{
const QByteArray kBodyPlaceholder = QByteArrayLiteral("{%s}");
}

StyleBlock::StyleBlock(const QByteArray &name, const QByteArray &type, const QByteArray &subControl,
                       const QByteArray &state)
    : m_bodyFormat(QByteArrayLiteral("%s")), m_name(name), m_type(type)
{
    if (!subControl.isEmpty()) {
        m_subControl = "::" + subControl;
    }
    if (!state.isEmpty()) {
        m_state = ":" + state;
    }
    m_selectorTemplate = m_type;
    if (!m_name.isEmpty()) {
        m_selectorTemplate += "#" + m_name;
    }
    m_selectorTemplate += m_subControl + m_state + kBodyPlaceholder;
}

QByteArray StyleBlock::toString() const
{
    if (m_properties.isEmpty()) {
        return QByteArray();
    }
    return wrap(joinProperties(m_properties));
}

QByteArray StyleBlock::toString(const StyleProperty &property) const
{
    return wrap(property.toString());
}

QByteArray StyleBlock::wrap(const QByteArray &body) const
{
    // The body goes into the template's own placeholder at its end, so
    // neither a "%" in the body nor one in an object name is ever read as a
    // conversion.
    if (!m_selectorTemplate.endsWith(kBodyPlaceholder)) {
        return QByteArray();
    }
    QByteArray rule = m_selectorTemplate;
    rule.chop(kBodyPlaceholder.size());
    return rule + "{" + body + "}";
}
