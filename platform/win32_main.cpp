// The entry point of the windowed program: the update is the whole run.
#include <windows.h>

#include "driver/update.h"
#include "platform/platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return runUpdate(WIN32_PLATFORM); }
