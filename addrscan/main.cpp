// addrscan: reports how the signature table matches a game executable.
#include <cstdio>
#include <string>
#include <vector>

#include "addrscan/addrscan.h"
#include "platform/tool_io.h"

int main(int argc, char **argv) {
    // --ini writes the file's exact bytes: no CR is to be added.
    setBinaryMode(stdout);
    const std::vector<std::string> arguments = toolArguments(argc, argv);
    std::vector<const char *> pointers;
    for (const std::string &argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    return runAddrscan(static_cast<int>(pointers.size()), pointers.data(), stdout, stderr);
}
