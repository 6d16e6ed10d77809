// The entry point of the windowed program: the update on the Windows
// platform is the whole run. A GUI-subsystem program may start at main();
// it reads no arguments.
#include "driver/update.h"
#include "platform/platform.h"

int main() { return runUpdate(WIN32_PLATFORM); }
