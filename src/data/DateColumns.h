#pragma once

#include <span>

// The day and moment columns of the program's own tables. The server stores them as date and
// timestamp, the file as ISO text; files and servers made before dates were typed held them as plain
// text, which the file engine reads by this list and `qrl-admin upgrade` converts.
struct DateColumn
{
    const char* table;
    const char* column;
    // A moment (a day and a time of day) rather than a day.
    bool moment;
};

std::span<const DateColumn> DateColumns();
