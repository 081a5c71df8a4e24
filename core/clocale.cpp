/*
 * Formats times through Qt's C locale, and for a scope's lifetime gives the calling thread a copy
 * of its locale with C numbers.
 */
#include "core/clocale.h"

#include <QLocale>

namespace CLocale
{

QString dateTime(const QDateTime &time, const QString &format)
{
    return QLocale::c().toString(time, format);
}

NumericScope::NumericScope()
{
    // The thread's other categories (its character set above all) stay.
    const locale_t base = duplocale(uselocale(locale_t(0)));
    if (base == locale_t(0)) {
        return;
    }
    m_c = newlocale(LC_NUMERIC_MASK, "C", base);
    if (m_c == locale_t(0)) {
        // A failed newlocale() leaves base as it was, still ours to free.
        freelocale(base);
    } else {
        m_previous = uselocale(m_c);
    }
}

NumericScope::~NumericScope()
{
    if (m_c != locale_t(0)) {
        uselocale(m_previous);
        freelocale(m_c);
    }
}

} // namespace CLocale
