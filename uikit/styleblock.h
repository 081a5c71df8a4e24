#pragma once

#include "uikit/styleproperty.h"

#include <QByteArray>
#include <QList>

// One rule of a style sheet: the declarations under a selector built from a
// widget type, an object name, a sub-control and a state, such as
// QListView#comboListView::item:hover{...}. A value type; texts are UTF-8.
class StyleBlock
{
public:
    // A block with every text empty; it renders as nothing.
    StyleBlock() = default;
    // Bare names: the block adds "#", "::" and ":" itself. An empty name
    // selects by type alone.
    StyleBlock(const QByteArray &name, const QByteArray &type, const QByteArray &subControl,
               const QByteArray &state);

    void setProperties(const QList<StyleProperty> &properties) { m_properties = properties; }
    const QList<StyleProperty> &properties() const { return m_properties; }

    // The whole rule; empty (no selector, no braces) while the list is empty.
    QByteArray toString() const;
    // The rule with one property as its body.
    QByteArray toString(const StyleProperty &property) const;
    // The rule around any body, an empty one included. The body is inserted
    // as it stands.
    QByteArray wrap(const QByteArray &body) const;

    // The selector followed by "{%s}", or empty for a default block.
    const QByteArray &selectorTemplate() const { return m_selectorTemplate; }
    const QByteArray &bodyFormat() const { return m_bodyFormat; }
    const QByteArray &name() const { return m_name; }
    const QByteArray &type() const { return m_type; }
    // "::" and the sub-control name, or empty.
    const QByteArray &subControl() const { return m_subControl; }
    // ":" and the state name, or empty.
    const QByteArray &state() const { return m_state; }

private:
    QList<StyleProperty> m_properties;
    QByteArray m_selectorTemplate;
    QByteArray m_bodyFormat;
    QByteArray m_name;
    QByteArray m_subControl;
    QByteArray m_state;
    QByteArray m_type;
};
