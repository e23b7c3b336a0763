#pragma once

// The standard texts of Qt's own buttons, dialogs and calendar in Traditional Chinese, and the
// zh_TW locale for every window, whatever the desktop's locale is: the program's own texts are
// Chinese, and an English "OK" beside "是否取消匯入？" would read as the wrong answer.
// Call once, after the application object exists. False when Qt's translations are not installed
// (the locale is set all the same).
bool installChineseStandardTexts();
