// addrscan: reports how the signature table matches a game executable.
#include <cstdio>

#include "addrscan/scan.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char **argv) {
#ifdef _WIN32
    // --ini writes the file's exact bytes: no CR is to be added.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return runAddrscan(argc, argv, stdout, stderr);
}
