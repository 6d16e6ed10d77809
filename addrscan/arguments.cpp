#include "addrscan/arguments.h"

namespace {

// Looks the whole argument up among the mode options. With a null `command` it only answers
// whether the name is a mode, which is how takeOption spots a mode that was given a value.
bool isCommand(const std::string &argument, Command *command) {
    const struct {
        const char *name;
        Command command;
    } modes[] = {{"--near", COMMAND_NEAR},
                 {"--ini", COMMAND_INI},
                 {"--suggest", COMMAND_SUGGEST},
                 {"--dump-table", COMMAND_DUMP_TABLE}};
    for (const auto &entry : modes) {
        if (argument == entry.name) {
            if (command != nullptr) {
                *command = entry.command;
            }
            return true;
        }
    }
    return false;
}

// Reads one option into `arguments`, its value from "--option=VALUE" or
// from the next argument; returns what is wrong, or "".
std::string takeOption(const std::string &argument, int argc, const char *const *argv, int *i, CommandLine &arguments,
                       std::string &modeName) {
    const size_t equals = argument.find('=');
    const std::string option = argument.substr(0, equals);
    const bool joined = equals != std::string::npos;
    // An option that names a file: once, and not empty.
    const auto takeFile = [&](const char **file) -> std::string {
        if (*file != nullptr) {
            return "'" + option + "' given twice";
        }
        if (!joined && *i + 1 == argc) {
            return option + " needs a FILE";
        }
        *file = joined ? argv[*i] + equals + 1 : argv[++*i];
        return (*file)[0] == '\0' ? option + " is given an empty file name" : "";
    };
    if (option == "--table") {
        return takeFile(&arguments.tablePath);
    }
    if (option == "--svg") {
        const std::string problem = takeFile(&arguments.svgPath);
        // Standard output carries the rows.
        return problem.empty() && std::string(arguments.svgPath) == "-"
                   ? "--svg writes a file, not standard output ('-')"
                   : problem;
    }
    if (joined && (option == "--json" || option == "--keep" || isCommand(option, nullptr))) {
        return "'" + option + "' takes no value";
    }
    Command mode = COMMAND_REPORT;
    if (isCommand(option, &mode)) {
        if (modeName == option) {
            return "'" + option + "' given twice";
        }
        if (!modeName.empty()) {
            return "'" + modeName + "' and '" + option + "' do not go together";
        }
        modeName = option;
        arguments.command = mode;
        return "";
    }
    if (option == "--json") {
        if (arguments.json) {
            return "'--json' given twice";
        }
        arguments.json = true;
        return "";
    }
    if (option == "--keep") {
        if (arguments.keep) {
            return "'--keep' given twice";
        }
        arguments.keep = true;
        return "";
    }
    return "unexpected argument '" + argument + "'";
}

}  // namespace

CommandLine parseArguments(int argc, const char *const *argv) {
    CommandLine arguments = {COMMAND_REPORT, false, false, nullptr, nullptr, {}, ""};
    std::string modeName;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // "-" alone is a file: standard input.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            if (argument.empty()) {
                arguments.error = "an empty file name";
                return arguments;
            }
            arguments.files.push_back(argv[i]);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h" || argument == "--version") {
            const Command command = argument == "--version" ? COMMAND_VERSION
                                    : argument == "-h"      ? COMMAND_SUMMARY
                                                            : COMMAND_HELP;
            return CommandLine{command, false, false, nullptr, nullptr, {}, ""};
        } else {
            arguments.error = takeOption(argument, argc, argv, &i, arguments, modeName);
            if (!arguments.error.empty()) {
                return arguments;
            }
        }
    }
    size_t fromStandardInput = arguments.tablePath != nullptr && std::string(arguments.tablePath) == "-";
    for (const char *file : arguments.files) {
        fromStandardInput += std::string(file) == "-";
    }
    if (fromStandardInput > 1) {
        arguments.error = "standard input ('-') can be read only once";
        return arguments;
    }
    if (arguments.files.size() > MAX_IMAGES && arguments.command != COMMAND_INI &&
        arguments.command != COMMAND_DUMP_TABLE) {
        arguments.error = std::string(arguments.command == COMMAND_SUGGEST ? "--suggest" : "the report") +
                          " takes 1 to 8 images, not " + std::to_string(arguments.files.size());
        return arguments;
    }
    if (arguments.command == COMMAND_SUGGEST) {
        if (arguments.files.empty()) {
            arguments.error = "--suggest takes 1 to 8 images, not 0";
        }
        return arguments;
    }
    if (arguments.keep || arguments.svgPath != nullptr) {
        arguments.error = arguments.keep ? "--keep goes with --suggest only" : "--svg goes with --suggest only";
        return arguments;
    }
    if (arguments.command == COMMAND_INI && arguments.files.size() > 1) {
        arguments.error = "--ini takes one game file, not " + std::to_string(arguments.files.size());
        return arguments;
    }
    if (arguments.command == COMMAND_DUMP_TABLE && !arguments.files.empty()) {
        arguments.error = "unexpected argument '" + std::string(arguments.files[0]) + "'";
    } else if (arguments.files.empty() && arguments.command != COMMAND_DUMP_TABLE) {
        arguments.error = "no game file given";
    } else if (arguments.json && arguments.command == COMMAND_INI) {
        arguments.error = "--json goes with the report, --near and --suggest; --ini writes the file's bytes";
    }
    return arguments;
}
