#include "addrscan/arguments.h"

const char ADDRSCAN_HELP[] =
    "Usage: addrscan [--table FILE] [--json] [--near] GAME.EXE [GAME.EXE...]\n"
    "       addrscan [--table FILE] --ini GAME.EXE\n"
    "       addrscan [--table FILE] [--json] --suggest IMAGE [IMAGE...]\n"
    "       addrscan [--table FILE] --dump-table\n"
    "\n"
    "Reports how the updater's window probes and address signatures match\n"
    "GAME.EXE, a copy of th123.exe, with the updater's own analysis.\n"
    "\n"
    "  addrscan GAME.EXE         one line per window probe and address row:\n"
    "                            its key, the number of matches of the probe\n"
    "                            or of the row's final (patched) signature,\n"
    "                            the offset of the first one, the value, and\n"
    "                            a status: ok, ambiguous (N matches), not\n"
    "                            found, or found with operand -1; several\n"
    "                            matches that all hold the same value are ok.\n"
    "                            A row that adds row 11's value is not found\n"
    "                            when its own search or row 11 is not.\n"
    "                            With 2 to 8 files (versions of the game),\n"
    "                            one table with a column per file, each\n"
    "                            row's value and status there, then a line\n"
    "                            per file with its exit code; the exit code\n"
    "                            is the worst of them: 1 over 2 over 0\n"
    "  addrscan --near GAME.EXE  the same table, then, for each address row\n"
    "                            that is not ok, up to three places where its\n"
    "                            final signature comes closest: best first,\n"
    "                            the offset, how many bytes agree, the\n"
    "                            signature and the image's bytes there, the\n"
    "                            bytes that differ marked ^^; only places\n"
    "                            where at least half of the bytes agree.\n"
    "                            Patched bytes hold the earlier rows' values.\n"
    "                            With several files, each file's places\n"
    "                            under its name\n"
    "  addrscan --ini GAME.EXE   writes to standard output exactly the bytes\n"
    "                            that ovkUpdater would write to SWRSAddr.ini\n"
    "  addrscan --suggest IMAGE [IMAGE...]\n"
    "                            remakes the table's rows for 1 to 8 images,\n"
    "                            the versions it must serve, in row order,\n"
    "                            each judged with the earlier rows as made:\n"
    "                            kept, where the row is ok in every image;\n"
    "                            new, the shortest run of 5 to 30 bytes right\n"
    "                            before or after the operand that is the same\n"
    "                            in every image, but for patches from earlier\n"
    "                            rows' values (four bytes that change with a\n"
    "                            value may hold it plus an addend of at most\n"
    "                            4096 either way), and occurs once in each; or\n"
    "                            none, with the reason. The operand's place in\n"
    "                            an image where the row is not ok: where its\n"
    "                            32 bytes on each side in the first image where\n"
    "                            it is ok agree best (three quarters, and no\n"
    "                            other place as well), or where its anchors put\n"
    "                            it: each run of 6 bytes within 64 on either\n"
    "                            side that occurs once in both images votes for\n"
    "                            the place it implies, and a place needs 2\n"
    "                            votes, 12 bytes covered and twice the votes of\n"
    "                            any other; where both rules answer, they must\n"
    "                            agree. A place must have the 2 bytes before\n"
    "                            the operand right before it, or it moves to\n"
    "                            the one place within 16 bytes that has them.\n"
    "                            Where the row is ok in no image, its best\n"
    "                            --near place.\n"
    "                            Then the C++ of the new rows, and the report\n"
    "                            of the table made on every image: each kept or\n"
    "                            new row must be ok and read its place there\n"
    "  addrscan --dump-table     writes the signature table as JSON, in the\n"
    "                            form that --table reads\n"
    "  addrscan --help           shows this text\n"
    "  addrscan --version        shows the version\n"
    "\n"
    "  --table FILE              uses the table in FILE, a JSON document, in\n"
    "                            place of the built-in one:\n"
    "                              {\"rows\": [{\"key\": \"SWRS_ADDR_PBATTLEMGR\",\n"
    "                                \"signature\": \"eb 02 33 ... a3\", \"kind\": 0,\n"
    "                                \"patches\": [{\"position\": 2,\n"
    "                                  \"sourceRow\": 3, \"width\": 4,\n"
    "                                  \"addend\": 0}],\n"
    "                                \"addRow11\": false}, ...]}\n"
    "                            fifteen rows in row order with the table's\n"
    "                            keys; signatures of 1 to 30 bytes in\n"
    "                            lower-case hex, one space apart, patched\n"
    "                            bytes as stored; kinds 0 to 9; at most two\n"
    "                            patches, within the signature, from a lower\n"
    "                            row, of width 1 or 4, with an addend from\n"
    "                            -65536 to 65536 (0 when left out) that is\n"
    "                            added to a found value before it is written,\n"
    "                            wrapping; addRow11 only after row 11. Other\n"
    "                            members are ignored; none\n"
    "                            given twice, nothing after the document,\n"
    "                            nested at most 32 levels, at most 16 MiB\n"
    "  -                         as GAME.EXE, an IMAGE or the table FILE:\n"
    "                            standard input (once)\n"
    "  --                        ends the options: what follows are files\n"
    "  --json                    writes the report (and --near's places, or\n"
    "                            --suggest's rows) as\n"
    "                            one JSON document: {\"lines\": [{\"key\",\n"
    "                            \"matches\", \"offset\" (null for none),\n"
    "                            \"value\", \"status\": \"ok\", \"ambiguous\",\n"
    "                            \"not found\" or \"operand -1\", and for\n"
    "                            these two \"reason\": \"no match\", \"operand\n"
    "                            outside the image\", \"row 11 not found\",\n"
    "                            \"operand -1\" or \"sum -1\"}, ...], and\n"
    "                            with --near \"near\": [{\"key\", \"status\",\n"
    "                            \"length\", \"places\": [{\"offset\", \"agree\",\n"
    "                            \"signature\", \"image\"}, ...]}, ...]}; with\n"
    "                            several files {\"images\": [{\"file\", \"lines\",\n"
    "                            and \"near\"}, ...]}; for\n"
    "                            --suggest {\"images\": [{\"file\", \"lines\"}],\n"
    "                            \"rows\": [the table file's members, \"row\",\n"
    "                            \"outcome\", \"reason\", \"places\": [{\"offset\",\n"
    "                            \"value\"} or null, ...]], \"check\",\n"
    "                            \"failures\"}, which --table reads back\n"
    "\n"
    "The first match always wins, so a signature that matches twice yields\n"
    "whatever its first match holds.\n"
    "\n"
    "Exit codes (the fifteen address rows count; the window probes do not;\n"
    "--json changes none; with several files, the worst of theirs):\n"
    "  0   every row found, with one value: once, or at matches that agree;\n"
    "      with --suggest, every row kept or new, and the check holds\n"
    "  1   some row not found, or found with an operand of -1; with\n"
    "      --suggest, some row none, or the check fails\n"
    "  2   none missing, but some row ambiguous: its matches hold\n"
    "      different values\n"
    "  64  bad usage\n"
    "  65  the table FILE is not such a table\n"
    "  66  GAME.EXE, an IMAGE or the table FILE cannot be read (or is a\n"
    "      folder, or a game file of 2 GiB or more)\n"
    "  71  a file cannot be held in memory\n"
    "  74  the output cannot be written (a full disk, a closed output)\n";

namespace {

bool isMode(const std::string &argument, ScanMode *mode) {
    const struct {
        const char *name;
        ScanMode mode;
    } modes[] = {
        {"--near", MODE_NEAR}, {"--ini", MODE_INI}, {"--suggest", MODE_SUGGEST}, {"--dump-table", MODE_DUMP_TABLE}};
    for (const auto &entry : modes) {
        if (argument == entry.name) {
            *mode = entry.mode;
            return true;
        }
    }
    return false;
}

// Reads one option into `arguments`; returns what is wrong, or "".
std::string takeOption(const std::string &option, int argc, const char *const *argv, int *i,
                       ScanArguments &arguments, std::string &modeName) {
    ScanMode mode = MODE_REPORT;
    if (isMode(option, &mode)) {
        if (modeName == option) {
            return "'" + option + "' given twice";
        }
        if (!modeName.empty()) {
            return "'" + modeName + "' and '" + option + "' do not go together";
        }
        modeName = option;
        arguments.mode = mode;
        return "";
    }
    if (option == "--json") {
        if (arguments.json) {
            return "'--json' given twice";
        }
        arguments.json = true;
        return "";
    }
    if (option == "--table") {
        if (arguments.tablePath != nullptr) {
            return "'--table' given twice";
        }
        if (*i + 1 == argc) {
            return "--table needs a FILE";
        }
        arguments.tablePath = argv[++*i];
        return arguments.tablePath[0] == '\0' ? "--table is given an empty file name" : "";
    }
    return "unexpected argument '" + option + "'";
}

}  // namespace

ScanArguments parseArguments(int argc, const char *const *argv) {
    ScanArguments arguments = {MODE_REPORT, false, nullptr, {}, ""};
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
            return ScanArguments{argument == "--version" ? MODE_VERSION : MODE_HELP, false, nullptr, {}, ""};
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
    if (arguments.files.size() > MAX_IMAGES && arguments.mode != MODE_INI && arguments.mode != MODE_DUMP_TABLE) {
        arguments.error = std::string(arguments.mode == MODE_SUGGEST ? "--suggest" : "the report") +
                          " takes 1 to 8 images, not " + std::to_string(arguments.files.size());
        return arguments;
    }
    if (arguments.mode == MODE_SUGGEST) {
        if (arguments.files.empty()) {
            arguments.error = "--suggest takes 1 to 8 images, not 0";
        }
        return arguments;
    }
    if (arguments.mode == MODE_INI && arguments.files.size() > 1) {
        arguments.error = "--ini takes one game file, not " + std::to_string(arguments.files.size());
        return arguments;
    }
    const size_t most = arguments.mode == MODE_DUMP_TABLE ? 0 : MAX_IMAGES;
    if (arguments.files.size() > most) {
        arguments.error = "unexpected argument '" + std::string(arguments.files[most]) + "'";
    } else if (arguments.files.empty() && arguments.mode != MODE_DUMP_TABLE) {
        arguments.error = "no game file given";
    } else if (arguments.json && arguments.mode == MODE_INI) {
        arguments.error = "--json goes with the report, --near and --suggest; --ini writes the file's bytes";
    }
    return arguments;
}
