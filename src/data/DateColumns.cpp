/*
 * Names the date and moment columns in one static array, so the returned span stays valid after
 * the call.
 */
#include "data/DateColumns.h"

std::span<const DateColumn> DateColumns()
{
    static const DateColumn columns[] = {
        {"O_售票紀錄", "購票日期", true}, {"O_售票紀錄", "乘車日期", false}, {"O_售票紀錄", "退票日期", true},
        {"O_補印紀錄", "補印時間", true}, {"O_日結紀錄", "日結日期", false}, {"O_日結紀錄", "日結時間", true},
        {"O_日結紀錄", "起算時間", true}, {"O_日結紀錄", "截止時間", true},
    };
    return columns;
}
