#pragma once

// Clears the screen and shows the twelve lines of the usage screen.
void ShowUsage();
