#pragma once

// Enter presses the push button that has the focus, in every window and dialog of the program, as
// Space does: a button reached with Tab (or by the kit's focus moves) is pressed without the mouse.
// Installed once on the application, before any window opens.
void installEnterPressesFocusedButton();
