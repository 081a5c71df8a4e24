/*
 * Cuts the name to fit before setting it, because pthread_setname_np refuses a longer one.
 */
#include "core/threadname.h"

#include <cstring>

#include <pthread.h>

void nameCurrentThread(const char *name)
{
    // The zeroed extra byte ends a cut name, which strncpy leaves unterminated.
    char text[kMaxThreadNameLength + 1] = {};
    std::strncpy(text, name, kMaxThreadNameLength);
    pthread_setname_np(pthread_self(), text);
}
