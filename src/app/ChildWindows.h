#pragma once

class frmMain;

// Wires every menu item to the child window it opens.
void registerChildWindows(frmMain& main);
