#pragma once

// Pins the C library's local time zone for the whole run. With TZ unset, every conversion of a moment
// to local time looks at /etc/localtime again (a stat per call, several per listed row); naming the same
// zone file once lets the library read it once. Call first thing in main, before any thread starts.
void pinLocalTimeZone();
