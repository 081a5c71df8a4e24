#include "annotation/annotationresources.h"

#include <QtGlobal>

#include <mutex>

void initAnnotationResources()
{
    static std::once_flag once;
    // Q_INIT_RESOURCE must be used outside any namespace.
    std::call_once(once, [] { Q_INIT_RESOURCE(annotation); });
}
