/*
 * Sets the name with pthread_setname_np and drops its result, so a refused name goes unreported.
 */
#include "base/thread_name.hpp"

#include <pthread.h>

namespace tavrelle {

void name_this_thread(const char* name)
{
    ::pthread_setname_np(::pthread_self(), name);
}

} // namespace tavrelle
