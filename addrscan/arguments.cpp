#include "addrscan/arguments.h"

const char ADDRSCAN_HELP[] =
    "Usage: addrscan [--table FILE] [--json] [--near] GAME.EXE [GAME.EXE...]\n"
    "       addrscan [--table FILE] --ini GAME.EXE\n"
    "       addrscan [--table FILE] [--json] --suggest [--keep] IMAGE [IMAGE...]\n"
    "       addrscan [--table FILE] --dump-table\n"
    "\n"
    "Reports how the updater's window probes and address signatures match\n"
    "GAME.EXE, a copy of th123.exe, with the updater's own analysis.\n"
    "\n"
    "  addrscan GAME.EXE         one line per window probe and address row:\n"
    "                            its key, the number of matches of the probe\n"
    "                            or of the row's final (patched) signature,\n"
    "                            the offset of the first one, the value, and\n"
    "                            its status (see Statuses); an ambiguous\n"
    "                            row's other matches under it, each with its\n"
    "                            value; then, for each row found, the\n"
    "                            instruction that holds its operand (see\n"
    "                            Instructions); then the count of the rows by\n"
    "                            status. With 2 to 8 files (versions of the\n"
    "                            game), one table with a column per file,\n"
    "                            each row's value and status there, the\n"
    "                            instructions of each file, then a line per\n"
    "                            file with its exit code and count; the exit\n"
    "                            code is the worst of them: 1 over 2 over 0\n"
    "  addrscan --near GAME.EXE  the same table, then, for each address row\n"
    "                            that is not ok, up to three places where its\n"
    "                            final signature comes closest: best first,\n"
    "                            the offset, how many bytes agree, the value\n"
    "                            the row would read there, the signature and\n"
    "                            the image's bytes there, the bytes that\n"
    "                            differ marked ^^, and the instructions over\n"
    "                            them, the same bytes marked; only places\n"
    "                            where at least half of the bytes agree.\n"
    "                            Patched bytes hold the earlier rows' values;\n"
    "                            those of a row with no value are shown as ??\n"
    "                            and not compared. With several files, each\n"
    "                            file's places under its name\n"
    "  addrscan --ini GAME.EXE   writes to standard output exactly the bytes\n"
    "                            that ovkUpdater would write to SWRSAddr.ini\n"
    "  addrscan --suggest [--keep] IMAGE [IMAGE...]\n"
    "                            remakes the table's rows for 1 to 8 images,\n"
    "                            the versions it must serve, in row order,\n"
    "                            each judged with the earlier rows as made.\n"
    "                            A row's operand has its place in each image\n"
    "                            (see Places). Every row with its places is\n"
    "                            remade as the shortest run of 5 to 30 bytes\n"
    "                            right before or after the operand that is\n"
    "                            the same in every image, but for patches\n"
    "                            from earlier rows' values (four bytes that\n"
    "                            change with a value may hold it plus an\n"
    "                            addend of at most 4096 either way), and\n"
    "                            occurs once in each; below 8 bytes, with no\n"
    "                            place in any image that differs from it in\n"
    "                            one byte only (a near copy). The outcome:\n"
    "                            kept, a row ok in every image where its code\n"
    "                            went, with no shorter run; shortened, such a\n"
    "                            row made shorter; new, any other row made;\n"
    "                            none, with the reason. With --keep a row ok\n"
    "                            in every image where its code went stays as\n"
    "                            it is, and new rows need no 8 bytes. Each\n"
    "                            row made shows the instructions of its run\n"
    "                            and operand in the first image. Then the C++\n"
    "                            of the rows made, those instructions as\n"
    "                            comments above each, the report of the table\n"
    "                            made on every image, the count of the rows\n"
    "                            by outcome, and the check: every row made\n"
    "                            must be ok in every image, read where its\n"
    "                            code went and pass the value check\n"
    "  addrscan --dump-table     writes the signature table as JSON, in the\n"
    "                            form that --table reads\n"
    "  addrscan --help           shows this text\n"
    "  addrscan --version        shows the version\n"
    "\n"
    "  --table FILE, --table=FILE\n"
    "                            uses the table in FILE, a JSON document, in\n"
    "                            place of the built-in one:\n"
    "                              {\"rows\": [{\"key\": \"SWRS_ADDR_PBATTLEMGR\",\n"
    "                                \"signature\": \"eb 02 33 ... a3\", \"kind\": 0,\n"
    "                                \"patches\": [{\"position\": 2,\n"
    "                                  \"sourceRow\": 3, \"width\": 4,\n"
    "                                  \"addend\": 0}],\n"
    "                                \"addRow11\": false}, ...]}\n"
    "                            fifteen rows in row order with the table's\n"
    "                            keys; signatures of 1 to 30 bytes in hex of\n"
    "                            either case, one space apart, patched bytes\n"
    "                            as stored; kinds and patches as below; at\n"
    "                            most two patches; addRow11 only after row\n"
    "                            11. Every member but \"addend\" must be there;\n"
    "                            others are ignored; none given twice,\n"
    "                            nothing after the document, nested at most\n"
    "                            32 levels, at most 16 MiB\n"
    "  -                         as GAME.EXE, an IMAGE or the table FILE:\n"
    "                            standard input (once)\n"
    "  --                        ends the options: what follows are files\n"
    "  --json                    writes one JSON document in place of the\n"
    "                            text, with the same facts (see JSON)\n"
    "\n"
    "Offsets are file offsets. In a PE file (a Windows executable), each is\n"
    "also shown as the virtual address it is loaded at, as a disassembler\n"
    "shows it: \"0x004ff060 (offset 0x000fe460)\".\n"
    "\n"
    "Kinds: where a row reads its value beside its match, M being the match's\n"
    "first byte and N the signature's length; little-endian, and the address\n"
    "file keeps the low 32 bits:\n"
    "  0, 2  4 bytes from M+N, right after the match, signed\n"
    "  1     8 bytes from M+N, right after the match\n"
    "  3     2 bytes from M+N, right after the match, signed\n"
    "  4     1 byte from M+N, right after the match, signed\n"
    "  5     4 bytes from M-4, right before the match, signed\n"
    "  6     8 bytes from M-8, right before the match\n"
    "  8     2 bytes from M-2, right before the match, signed\n"
    "  9     1 byte from M-1, right before the match, signed\n"
    "  7     nothing: the value is 0\n"
    "Signed: a value narrower than 32 bits has its top bit copied up, so\n"
    "that the byte ff reads 0xffffffff. Rows 12 and 13 (addRow11) then add\n"
    "row 11's value.\n"
    "\n"
    "Patches: before a row is searched, each writes the value of an earlier\n"
    "row into its signature. \"position\" is where, counted in bytes from the\n"
    "signature's first, which is 0; \"sourceRow\" is the row whose value it\n"
    "writes, counted from 0 (row 0 is SWRS_ADDR_PBATTLEMGR), a lower row\n"
    "than its own; \"width\" 4 writes the value's four bytes, least\n"
    "significant first, 1 its low byte; \"addend\", from -65536 to 65536 (0\n"
    "when left out), is added to a found value first, wrapping at 32 bits.\n"
    "A source row that is not found writes ff ff ff ff.\n"
    "\n"
    "Instructions: x86 code of 32 bits, decoded by Capstone, in Intel syntax,\n"
    "each as its address (in a PE file the virtual address, else the offset),\n"
    "its bytes, those of the operand in brackets, and its text; a byte that\n"
    "starts no instruction is \"(bad)\". Decoding starts at points up to 96\n"
    "bytes before the bytes shown (not before their section in a PE file);\n"
    "where the points do not all reach the same first instruction, it is\n"
    "the one most of them reach, and \"(its start is uncertain)\". A row's\n"
    "operand is held whole by its instruction's displacement or immediate:\n"
    "of the starts the points reach, the one most reach whose instruction\n"
    "does (uncertain where not all reach it), else the nearest start before\n"
    "the operand whose instruction does; where none does (data, or an\n"
    "operand read before its match), the line says so.\n"
    "\n"
    "Statuses of a line:\n"
    "  ok                        one match, or several that hold one value\n"
    "  ambiguous (N matches)     matches that hold different values; the\n"
    "                            first wins, so the updater reads its value\n"
    "  not found                 no match (\"no match\"); its operand lies\n"
    "                            partly outside the image (\"operand outside\n"
    "                            the image\"); for rows 12 and 13, row 11 is\n"
    "                            not found (\"row 11 not found\"); or a patch\n"
    "                            takes the value of a row that is not found\n"
    "                            (its filler was searched for)\n"
    "  found with operand -1     the value is -1, which the updater cannot\n"
    "                            tell from not found (\"operand -1\", \"sum -1\"\n"
    "                            with row 11 added)\n"
    "  moved                     in a later file of several: ok, but its\n"
    "                            match is not where the code of its match in\n"
    "                            the first file went (\"its match is at P, its\n"
    "                            code went to Q\"), or its value is not where\n"
    "                            the variable that the first file's value\n"
    "                            names went (\"it reads another variable\"),\n"
    "                            by the map of --suggest (see Places). The\n"
    "                            updater would read its value\n"
    "The first match always wins, so a signature that matches twice yields\n"
    "whatever its first match holds.\n"
    "\n"
    "Places of --suggest. In an image where a row is ok, and in a later image\n"
    "where its match is also where its code went, where the row reads its\n"
    "value; in any other image, from the first image where it is ok, where\n"
    "the place rules put it:\n"
    "  the map                   where the code at the operand went: the first\n"
    "                            image is mapped onto each later one by the\n"
    "                            runs of 12 bytes that occur once in each\n"
    "                            (every run, or one in up to 32 chosen by their\n"
    "                            bytes in an image of more than 2 MiB): of\n"
    "                            those in the same order in both, the longest\n"
    "                            chain; an offset goes where the chain's\n"
    "                            nearest runs on its two sides, each within\n"
    "                            512 bytes, moved by the same distance\n"
    "  the bytes around it       where the 32 bytes on each side agree best:\n"
    "                            three quarters of them, and 2 more than at\n"
    "                            any other place\n"
    "  its anchors               where the runs of 6 bytes within 64 on\n"
    "                            either side that occur once in both images\n"
    "                            put it: 2 votes, 12 bytes covered, and twice\n"
    "                            the votes of any other place\n"
    "Every rule that answers must agree. A place must have the 2 bytes before\n"
    "the operand right before it, or it moves to the one place within 16\n"
    "bytes that has them. The value check: where both images are PE files and\n"
    "the first image's value is an address in a section with bytes in the\n"
    "file, the map carries it, and the value at the place must be that\n"
    "address; a raw image has no sections, and the check is not made and\n"
    "said so. Where the row is ok in no image, its best --near place, a\n"
    "guess, and said to be one.\n"
    "\n"
    "Outcomes of --suggest: kept, shortened, new or none. A row ok in every\n"
    "image that is not kept says why (\"not kept\"): its match in an image is\n"
    "not where its code went, or its value names another variable. A row\n"
    "that is none says why: which rule found no place in which image (the\n"
    "map, the bytes around the operand, its anchors, the guard, the value\n"
    "check, or the rules disagreeing), or, for each side of the operand, why\n"
    "no run can be made there: the image has no room, a byte differs between\n"
    "the images, it would need more than two patches, its bytes occur more\n"
    "than once (or more than 65536 times), or below 8 bytes they have a near\n"
    "copy.\n"
    "\n"
    "JSON: the report is {\"lines\": [...], \"images\": [{\"file\", \"exitCode\",\n"
    "\"lines\", and with --near \"near\"}, ...], \"exitCode\"}, \"lines\" (and\n"
    "\"near\") at the top for one file only. A line: {\"key\", \"matches\",\n"
    "\"offset\" (null for none), \"address\" (in a PE file), \"value\" (a row's as\n"
    "hex, a probe's name, null for a name not found), \"number\" (the value as\n"
    "a number, null when not found), \"status\", and where it is not found or\n"
    "-1 \"reason\" and its \"code\", \"sourceRow\" for a patch from a row not\n"
    "found, \"matchList\" for an ambiguous row: [{\"offset\", \"operandOffset\",\n"
    "\"value\", \"number\"}], for a moved one \"reason\", \"code\" and \"wentTo\"\n"
    "(null where it reads another variable, with \"wentValue\"), for a row\n"
    "found \"instructions\" and \"instructionsSure\"}. Instructions are\n"
    "[{\"address\" (in a PE file), \"offset\", \"bytes\", \"text\"}], the one that\n"
    "holds the operand, or none. A --near entry: {\"key\", \"status\", \"length\",\n"
    "\"compared\", \"places\": [{\"offset\", \"operandOffset\", \"agree\",\n"
    "\"signature\", \"image\", \"value\", \"number\", \"instructions\",\n"
    "\"instructionsSure\"}]}. --suggest writes\n"
    "{\"images\": [{\"file\", \"exitCode\", \"lines\"}], \"rows\": [the table file's\n"
    "members, \"row\", \"outcome\", \"oldLength\" for shortened, \"notKept\" (the\n"
    "causes) for a row ok in every image but not kept, for none \"reason\",\n"
    "\"code\" and \"causes\", \"guessed\", for a row made \"instructions\" and\n"
    "\"instructionsSure\", \"places\": [{\"offset\", \"operandOffset\", \"value\",\n"
    "\"number\"} or null, one per image]], \"exitCode\", \"check\",\n"
    "\"checked\": {\"rows\", \"laterPlaces\", \"mapped\", \"valuesChecked\"},\n"
    "\"failures\"}, which --table reads back.\n"
    "\n"
    "Exit codes (the fifteen address rows count; the window probes do not;\n"
    "--json changes none; with several files, the worst of theirs):\n"
    "  0   every row found, with one value: once, or at matches that agree;\n"
    "      with --suggest, every row kept, shortened or new, and the check\n"
    "      holds\n"
    "  1   some row not found, or found with an operand of -1; with\n"
    "      --suggest, some row none, or the check fails\n"
    "  2   none missing, but some row ambiguous: its matches hold\n"
    "      different values; or, with several files, moved\n"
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
            if (mode != nullptr) {
                *mode = entry.mode;
            }
            return true;
        }
    }
    return false;
}

// Reads one option into `arguments`, its value from "--option=VALUE" or
// from the next argument; returns what is wrong, or "".
std::string takeOption(const std::string &argument, int argc, const char *const *argv, int *i,
                       ScanArguments &arguments, std::string &modeName) {
    const size_t equals = argument.find('=');
    const std::string option = argument.substr(0, equals);
    const bool joined = equals != std::string::npos;
    if (option == "--table") {
        if (arguments.tablePath != nullptr) {
            return "'--table' given twice";
        }
        if (!joined && *i + 1 == argc) {
            return "--table needs a FILE";
        }
        arguments.tablePath = joined ? argv[*i] + equals + 1 : argv[++*i];
        return arguments.tablePath[0] == '\0' ? "--table is given an empty file name" : "";
    }
    if (joined && (option == "--json" || option == "--keep" || isMode(option, nullptr))) {
        return "'" + option + "' takes no value";
    }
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

ScanArguments parseArguments(int argc, const char *const *argv) {
    ScanArguments arguments = {MODE_REPORT, false, false, nullptr, {}, ""};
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
            return ScanArguments{argument == "--version" ? MODE_VERSION : MODE_HELP, false, false, nullptr, {}, ""};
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
    if (arguments.keep) {
        arguments.error = "--keep goes with --suggest only";
        return arguments;
    }
    if (arguments.mode == MODE_INI && arguments.files.size() > 1) {
        arguments.error = "--ini takes one game file, not " + std::to_string(arguments.files.size());
        return arguments;
    }
    if (arguments.mode == MODE_DUMP_TABLE && !arguments.files.empty()) {
        arguments.error = "unexpected argument '" + std::string(arguments.files[0]) + "'";
    } else if (arguments.files.empty() && arguments.mode != MODE_DUMP_TABLE) {
        arguments.error = "no game file given";
    } else if (arguments.json && arguments.mode == MODE_INI) {
        arguments.error = "--json goes with the report, --near and --suggest; --ini writes the file's bytes";
    }
    return arguments;
}
