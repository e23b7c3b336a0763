#include "app/ChildWindows.h"

#include "app/frmMain.h"

void registerChildWindows(frmMain& main)
{
    Q_UNUSED(main);
}
