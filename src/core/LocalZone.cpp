#include "core/LocalZone.h"

#include <cstdlib>
#include <ctime>

void pinLocalTimeZone()
{
    const char* tz = std::getenv("TZ");
    if (tz == nullptr || *tz == '\0') {
        // The same zone the library uses when TZ is unset; a machine without the file stays on UTC.
        ::setenv("TZ", ":/etc/localtime", 1);
    }
    ::tzset();
}
