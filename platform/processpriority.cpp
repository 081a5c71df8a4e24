#include "platform/processpriority.h"

#include <sys/resource.h>

void raiseProcessPriority()
{
    // A negative nice value needs privileges; failure is expected and ignored.
    (void)setpriority(PRIO_PROCESS, 0, -5);
}
