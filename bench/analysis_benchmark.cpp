// Speed of the analysis on realistic images: 5 MiB and 64 MiB of real
// 32-bit x86 code (PE DLLs from Wine's 32-bit half, one after the other)
// with every probe and signature placed in the last quarter; and of
// addrscan on that 64 MiB image with every row broken, with a second
// version of it, and with the tables that cost the most.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <thread>
#include <vector>

#ifdef OVK_HAVE_HYPERSCAN
#include <hs/hs.h>
#endif

#include "addressfile/address_file.h"
#include "printers/printer.h"
#include "addrscan/addrscan.h"
#include "search/exact_index.h"
#include "search/near_search.h"
#include "report/report.h"
#include "files/table_file.h"
#include "analysis/address_table.h"
#include "bench/memmem_analysis.h"
#include "fixtures/signature_fixture.h"
#include "fixtures/version_pair.h"

namespace {

constexpr size_t SMALL_IMAGE = 5 << 20;
constexpr size_t LARGE_IMAGE = 64 << 20;

struct Workload {
    std::vector<uint8_t> image;
    std::string source;
    std::string path;  // the image as a file, for the load benchmarks
    size_t rows[ADDRESS_ROW_COUNT];
    // The 17 searches the updater makes: both probes and the final
    // signatures of the fifteen rows.
    std::vector<std::vector<uint8_t>> patterns;
    // A second version of the image, as a game patch makes it, as a file.
    std::string patchedPath;
};

// Bytes added in front by the patch that makes the second version.
constexpr size_t INSERTED = 5000;

// Real 32-bit x86 code, as a game's is: `size` bytes of the 32-bit DLLs that
// Wine (which tools/setup installs) ships, one after the other; `source`
// names them. Ends the run when they hold fewer bytes: figures on other
// bytes would not be these.
std::vector<uint8_t> wineCode(size_t size, std::string *source) {
    static const char *const DLLS[] = {"wined3d.dll", "mshtml.dll", "shell32.dll", "msxml3.dll", "windowscodecs.dll"};
    std::vector<uint8_t> bytes(size);
    size_t filled = 0;
    for (const char *dll : DLLS) {
        const std::string path = std::string("/usr/lib/i386-linux-gnu/wine/i386-windows/") + dll;
        if (FILE *file = std::fopen(path.c_str(), "rb")) {
            const size_t read = std::fread(bytes.data() + filled, 1, size - filled, file);
            std::fclose(file);
            if (read > 0) {
                *source += (source->empty() ? "" : " + ") + std::string(dll);
                filled += read;
            }
        }
        if (filled == size) {
            return bytes;
        }
    }
    std::fprintf(stderr, "analysis_benchmark: Wine's 32-bit DLLs hold only %zu of the %zu bytes needed\n", filled,
                 size);
    std::exit(66);
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

Workload buildWorkload(size_t size) {
    Workload w;
    // The versions of the suggest tests, with the names and the rows 64
    // bytes apart in the last quarter.
    GameVersion oldVersion;
    GameVersion newVersion;
    versionPair(wineCode(size + INSERTED, &w.source), INSERTED, size - size / 4, 64, &oldVersion, &newVersion);
    w.image = oldVersion.bytes;
    std::copy(oldVersion.rows, oldVersion.rows + ADDRESS_ROW_COUNT, w.rows);
    const GameImage image = {w.image.data(), static_cast<int32_t>(w.image.size())};
    for (const NameProbe &probe : NAME_PROBES) {
        w.patterns.emplace_back(probe.text, probe.text + std::strlen(probe.text));
    }
    const AddressValues values = resolveAddresses(image, ADDRESS_TABLE, PLAIN_SEARCH, nullptr, nullptr).values;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        uint8_t signature[SIGNATURE_SLOT_SIZE];
        patchedSignature(ADDRESS_TABLE, row, values, signature);
        w.patterns.emplace_back(signature, signature + ADDRESS_TABLE.rows[row].length);
    }
    const std::string name = "analysis-benchmark-image-" + std::to_string(size >> 20) + "MiB";
    w.path = name + ".bin";
    w.patchedPath = name + "-patched.bin";
    writeFile(w.path, w.image);
    writeFile(w.patchedPath, newVersion.bytes);
    return w;
}

const Workload &workload() {
    static const Workload built = buildWorkload(SMALL_IMAGE);
    return built;
}

const Workload &largeWorkload() {
    static const Workload built = buildWorkload(LARGE_IMAGE);
    return built;
}

// The large image with one byte of every signature changed (its second,
// which no patch writes): what --near meets when a patch breaks every row.
const Workload &brokenLargeWorkload() {
    static const Workload built = [] {
        Workload w = largeWorkload();
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            w.image[w.rows[row] + 1] ^= 0xff;
        }
        w.path = "analysis-benchmark-image-64MiB-broken.bin";
        writeFile(w.path, w.image);
        return w;
    }();
    return built;
}

GameImage imageOf(const std::vector<uint8_t> &bytes) {
    return GameImage{bytes.data(), static_cast<int32_t>(bytes.size())};
}

std::vector<uint8_t> readFile(const std::string &path) {
    std::vector<uint8_t> bytes;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        std::fseek(file, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            bytes.clear();
        }
        std::fclose(file);
    }
    return bytes;
}

void BM_FindPattern17(benchmark::State &state) {
    const Workload &w = workload();
    const GameImage image = imageOf(w.image);
    for (auto _ : state) {
        for (const std::vector<uint8_t> &pattern : w.patterns) {
            benchmark::DoNotOptimize(findPattern(image, pattern.data(), static_cast<int32_t>(pattern.size())));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.patterns.size() * w.image.size()));
    state.SetLabel(w.source);
}

void BM_Memmem17(benchmark::State &state) {
    const Workload &w = workload();
    for (auto _ : state) {
        for (const std::vector<uint8_t> &pattern : w.patterns) {
            benchmark::DoNotOptimize(memmem(w.image.data(), w.image.size(), pattern.data(), pattern.size()));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.patterns.size() * w.image.size()));
}

void BM_ResolveAddresses(benchmark::State &state) {
    const GameImage image = imageOf(workload().image);
    for (auto _ : state) {
        benchmark::DoNotOptimize(resolveAddresses(image, ADDRESS_TABLE, PLAIN_SEARCH, nullptr, nullptr));
    }
}

void BM_ReadFile(benchmark::State &state) {
    const Workload &w = workload();
    for (auto _ : state) {
        benchmark::DoNotOptimize(readFile(w.path));
    }
}

void BM_LoadAnalyseFormat(benchmark::State &state) {
    const Workload &w = workload();
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = readFile(w.path);
        const GameImage image = imageOf(bytes);
        const WindowNames names = findWindowNames(image, PLAIN_SEARCH);
        const AddressValues values = resolveAddresses(image, ADDRESS_TABLE, PLAIN_SEARCH, nullptr, nullptr).values;
        benchmark::DoNotOptimize(formatAddressFile(names, values));
    }
}

// The small image with row 14, on which no other row depends, changed in
// one byte: --near's search for that one row, as a maintainer meets it.
void BM_NearOneBrokenRow(benchmark::State &state) {
    std::vector<uint8_t> image = workload().image;
    image[workload().rows[14] + 5] ^= 0xff;
    const GameImage view = imageOf(image);
    const ScanReport report = scanImage(view, ADDRESS_TABLE);
    for (auto _ : state) {
        benchmark::DoNotOptimize(findNearRows(view, ADDRESS_TABLE, report));
    }
    state.SetLabel(report.lines[NAME_PROBE_COUNT + 14].status == SCAN_NOT_FOUND ? "row 14 not found" : "row 14 found?");
}

// The median time of `runs` calls of `work`, in seconds.
template <typename Work>
double medianSeconds(int runs, Work work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// addrscan --ini on a file in one process, the median of a few runs.
double iniSeconds(const std::string &path) {
    const char *arguments[] = {"addrscan", "--ini", path.c_str()};
    FILE *sink = std::fopen("/dev/null", "wb");
    const double median = medianSeconds(7, [&] { runAddrscan(3, arguments, sink, sink); });
    std::fclose(sink);
    return median;
}

// addrscan --ini on the broken 64 MiB file, timed once per run of the
// benchmark: what the near search is measured against.
double iniSecondsBroken() {
    static const double seconds = iniSeconds(brokenLargeWorkload().path);
    return seconds;
}

// Sets the counter "x_ini": the time of one iteration of the loop that
// `work` runs, against `ini` seconds.
template <typename Work>
void timedAgainstIni(benchmark::State &state, Work work, double ini = iniSecondsBroken()) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        work();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["x_ini"] = seconds / static_cast<double>(state.iterations()) / ini;
}

// --near's search for all fifteen rows of the broken 64 MiB image at once,
// on each instruction set this CPU has (the first argument: plain, SSE2,
// AVX2, AVX-512), in one part (the second argument 0) or in as many parts
// as --near cuts it into (1).
void BM_NearEveryRowBroken64MiB(benchmark::State &state) {
    const NearPath path = static_cast<NearPath>(state.range(0));
    const std::vector<NearPath> paths = availableNearPaths();
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
        state.SkipWithError("this CPU lacks the instructions");
        return;
    }
    const GameImage view = imageOf(brokenLargeWorkload().image);
    const ScanReport report = scanImage(view, ADDRESS_TABLE);
    std::vector<NearQuery> queries;
    for (const NearRow &row : findNearRows(view, ADDRESS_TABLE, report)) {
        queries.push_back(closestPlacesQuery(row.signature, nullptr, row.length));
    }
    const int32_t parts = state.range(1) == 0 ? 1 : nearParts(view);
    timedAgainstIni(state, [&] { benchmark::DoNotOptimize(searchNearInParts(path, view, queries, parts)); });
    state.SetLabel(std::string(nearPathName(path)) + ", " + std::to_string(queries.size()) + " rows, " +
                   std::to_string(parts) + (parts == 1 ? " part" : " parts"));
}

// The report's analysis of the broken 64 MiB image: the index made in one
// pass, then every search and count through it.
void BM_ScanImageBroken64MiB(benchmark::State &state) {
    const GameImage view = imageOf(brokenLargeWorkload().image);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scanImage(view, ADDRESS_TABLE));
    }
}

// The report's exact index against the fastest peer's: the places of the
// window probes and of every row's bytes that no patch writes, found in
// one pass over the 64 MiB image, then the names and addresses resolved
// through them by the one resolver. The first argument is the number of
// parts (1, or as many as the near search cuts the image into), each but
// the first on a thread of its own.
int32_t exactParts(const benchmark::State &state, GameImage image) {
    return state.range(0) == 0 ? 1 : nearParts(image);
}

// An index of the image from each entry's places, those with more than
// the index keeps left out (their searches then scan the image), and the
// resolver over it.
void resolveThroughIndex(GameImage image, std::vector<IndexEntry> entries, std::vector<ExactPlaces> &found) {
    ExactIndex index = {image, {}, {}};
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!found[i].overflow) {
            entries[i].places = std::move(found[i].places);
            index.entries.push_back(std::move(entries[i]));
        }
    }
    benchmark::DoNotOptimize(findWindowNames(image, indexedSearch(index)));
    benchmark::DoNotOptimize(resolveAddresses(image, ADDRESS_TABLE, indexedSearch(index), nullptr, nullptr));
}

// The project's pass: the packed filter on the fastest path this CPU has.
void indexAndResolve(GameImage image, const std::vector<IndexEntry> &entries, int32_t parts) {
    std::vector<ExactPlaces> found =
        findExactInParts(availableExactPaths().back(), image, entryPatterns(entries), parts);
    resolveThroughIndex(image, entries, found);
}

#ifdef OVK_HAVE_HYPERSCAN
// Hyperscan's pass over the same entries: one database of them all, each
// an expression of its fixed bytes with any byte where a patch writes, in
// block mode; the image cut into `parts` pieces that overlap by the
// longest entry less one, each scanned on a thread of its own with its own
// scratch, a match kept by the piece where it starts.
struct HyperscanPass {
    hs_database_t *database;
    std::vector<hs_scratch_t *> scratches;
};

HyperscanPass compileHyperscan(const std::vector<IndexEntry> &entries, int32_t parts) {
    std::vector<std::string> expressions;
    for (const IndexEntry &entry : entries) {
        std::string expression;
        char hex[8];
        for (int32_t i = 0; i < entry.length; ++i) {
            std::snprintf(hex, sizeof hex, "\\x%02x", entry.bytes[i]);
            expression += entry.fixed[i] ? hex : ".";
        }
        expressions.push_back(expression);
    }
    std::vector<const char *> texts;
    std::vector<unsigned> flags(entries.size(), HS_FLAG_DOTALL);
    std::vector<unsigned> ids;
    for (size_t i = 0; i < expressions.size(); ++i) {
        texts.push_back(expressions[i].c_str());
        ids.push_back(static_cast<unsigned>(i));
    }
    HyperscanPass pass = {nullptr, {}};
    hs_compile_error_t *error = nullptr;
    if (hs_compile_multi(texts.data(), flags.data(), ids.data(), static_cast<unsigned>(texts.size()), HS_MODE_BLOCK,
                         nullptr, &pass.database, &error) != HS_SUCCESS) {
        std::fprintf(stderr, "analysis_benchmark: Hyperscan refused an entry: %s\n", error->message);
        std::exit(70);
    }
    pass.scratches.assign(static_cast<size_t>(parts), nullptr);
    for (hs_scratch_t *&scratch : pass.scratches) {
        hs_alloc_scratch(pass.database, &scratch);
    }
    return pass;
}

struct PieceMatches {
    const std::vector<IndexEntry> *entries;
    int32_t start;  // the piece's first offset in the image
    int32_t end;    // one past the last offset a match kept here may start at
    std::vector<std::vector<int32_t>> places;
};

int onHyperscanMatch(unsigned id, unsigned long long, unsigned long long to, unsigned, void *context) {
    PieceMatches &piece = *static_cast<PieceMatches *>(context);
    const int32_t start = piece.start + static_cast<int32_t>(to) - (*piece.entries)[id].length;
    if (start < piece.end) {
        piece.places[id].push_back(start);
    }
    return 0;
}

// Scans one piece: from its start to `longest` - 1 bytes past its end.
void scanPiece(const HyperscanPass &pass, GameImage image, int32_t longest, hs_scratch_t *scratch,
               PieceMatches *piece) {
    const int32_t length = std::min(image.size, piece->end + longest - 1) - piece->start;
    hs_scan(pass.database, reinterpret_cast<const char *>(image.bytes + piece->start), static_cast<unsigned>(length),
            0, scratch, onHyperscanMatch, piece);
}

void hyperscanAndResolve(GameImage image, const std::vector<IndexEntry> &entries, const HyperscanPass &pass) {
    const int32_t parts = static_cast<int32_t>(pass.scratches.size());
    int32_t longest = 0;
    for (const IndexEntry &entry : entries) {
        longest = std::max(longest, entry.length);
    }
    std::vector<PieceMatches> pieces(static_cast<size_t>(parts));
    for (int32_t p = 0; p < parts; ++p) {
        PieceMatches &piece = pieces[static_cast<size_t>(p)];
        piece.entries = &entries;
        piece.start = static_cast<int32_t>(static_cast<int64_t>(image.size) * p / parts);
        piece.end = static_cast<int32_t>(static_cast<int64_t>(image.size) * (p + 1) / parts);
        piece.places.resize(entries.size());
    }
    std::vector<std::thread> threads;
    for (size_t p = 1; p < pieces.size(); ++p) {
        threads.emplace_back(scanPiece, std::cref(pass), image, longest, pass.scratches[p], &pieces[p]);
    }
    scanPiece(pass, image, longest, pass.scratches[0], &pieces[0]);
    for (std::thread &thread : threads) {
        thread.join();
    }
    // Hyperscan reports a pattern's matches by where they end, which for
    // patterns of one length is where they start too: each piece's are
    // in order, and the pieces are in order.
    std::vector<ExactPlaces> found(entries.size(), ExactPlaces{{}, false});
    for (size_t i = 0; i < entries.size(); ++i) {
        for (PieceMatches &piece : pieces) {
            found[i].places.insert(found[i].places.end(), piece.places[i].begin(), piece.places[i].end());
        }
        found[i].overflow = found[i].places.size() > static_cast<size_t>(MAX_EVERY_PLACE);
    }
    resolveThroughIndex(image, entries, found);
}

#endif

void BM_HyperscanIndex64MiB(benchmark::State &state) {
#ifdef OVK_HAVE_HYPERSCAN
    const GameImage image = imageOf(largeWorkload().image);
    const int32_t parts = exactParts(state, image);
    const std::vector<IndexEntry> entries = tableEntries(ADDRESS_TABLE);
    const HyperscanPass pass = compileHyperscan(entries, parts);
    for (auto _ : state) {
        hyperscanAndResolve(image, entries, pass);
    }
    state.SetLabel(std::to_string(parts) + (parts == 1 ? " part" : " parts"));
#else
    state.SkipWithError("Hyperscan is not installed (libhyperscan-dev, which Debian has for amd64 only)");
#endif
}

// The counter "x_hyperscan": this pass's time against Hyperscan's in as
// many parts, the two run by turns in each iteration (only this pass's
// time is the iteration's), the median of each.
void BM_ExactIndex64MiB(benchmark::State &state) {
    const GameImage image = imageOf(largeWorkload().image);
    const int32_t parts = exactParts(state, image);
    const std::vector<IndexEntry> entries = tableEntries(ADDRESS_TABLE);
#ifdef OVK_HAVE_HYPERSCAN
    const HyperscanPass pass = compileHyperscan(entries, parts);
#endif
    std::vector<double> ours;
    std::vector<double> theirs;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        indexAndResolve(image, entries, parts);
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.SetIterationTime(ours.back());
#ifdef OVK_HAVE_HYPERSCAN
        start = std::chrono::steady_clock::now();
        hyperscanAndResolve(image, entries, pass);
        theirs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
#endif
    }
    std::string label = std::string(exactPathName(availableExactPaths().back())) + ", " + std::to_string(parts) +
                        (parts == 1 ? " part" : " parts");
    if (theirs.empty()) {
        label += "; Hyperscan is not installed, so no x_hyperscan";
    } else {
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        state.counters["x_hyperscan"] = ours[ours.size() / 2] / theirs[theirs.size() / 2];
    }
    state.SetLabel(label);
}

void BM_Analysis64MiB(benchmark::State &state) {
    const Workload &w = largeWorkload();
    const GameImage image = imageOf(w.image);
    for (auto _ : state) {
        benchmark::DoNotOptimize(findWindowNames(image, PLAIN_SEARCH));
        benchmark::DoNotOptimize(resolveAddresses(image, ADDRESS_TABLE, PLAIN_SEARCH, nullptr, nullptr));
    }
    state.SetLabel(w.source);
}

void BM_MemmemAnalysis64MiB(benchmark::State &state) {
    const GameImage image = imageOf(largeWorkload().image);
    for (auto _ : state) {
        benchmark::DoNotOptimize(findWindowNames(image, MEMMEM_SEARCH));
        benchmark::DoNotOptimize(resolveAddresses(image, ADDRESS_TABLE, MEMMEM_SEARCH, nullptr, nullptr));
    }
}

// addrscan --ini in one process: the read, the analysis, the file's bytes.
void BM_AddrscanIni64MiB(benchmark::State &state) {
    const Workload &w = largeWorkload();
    FILE *sink = std::fopen("/dev/null", "wb");
    const char *arguments[] = {"addrscan", "--ini", w.path.c_str()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(runAddrscan(3, arguments, sink, sink));
    }
    std::fclose(sink);
}

// addrscan --suggest for the 64 MiB image and its patched version, in one
// process, against --ini on the first ("x_ini").
void BM_AddrscanSuggest64MiB(benchmark::State &state) {
    const Workload &w = largeWorkload();
    FILE *sink = std::fopen("/dev/null", "wb");
    const char *arguments[] = {"addrscan", "--suggest", w.path.c_str(), w.patchedPath.c_str()};
    timedAgainstIni(state, [&] { benchmark::DoNotOptimize(runAddrscan(4, arguments, sink, sink)); },
                    iniSeconds(w.path));
    std::fclose(sink);
}

// addrscan --ini and --near on the broken 64 MiB file, in one process.
void BM_AddrscanBroken64MiB(benchmark::State &state) {
    const char *mode = state.range(0) == 0 ? "--ini" : "--near";
    const Workload &w = brokenLargeWorkload();
    FILE *sink = std::fopen("/dev/null", "wb");
    const char *arguments[] = {"addrscan", mode, w.path.c_str()};
    timedAgainstIni(state, [&] { benchmark::DoNotOptimize(runAddrscan(3, arguments, sink, sink)); });
    std::fclose(sink);
    state.SetLabel(mode);
}

// The tables that cost the most to report on: rows that match millions of
// times on 64 MiB. 0: one-byte signatures of a zero on zeros; 1: rows of 1
// to 30 bytes of a 16-byte cycle on that cycle. Each in one process, for
// --ini with the built-in table, the report, --near and --suggest with the
// hostile table.
struct HostileCase {
    std::string image;
    std::string table;
};

const HostileCase &hostileCase(int64_t which) {
    static const HostileCase cases[2] = {
        [] {
            std::vector<uint8_t> zeros(LARGE_IMAGE, 0);
            writeFile("analysis-benchmark-zeros-64MiB.bin", zeros);
            AddressTable table = ADDRESS_TABLE;
            for (AddressSignature &row : table.rows) {
                row.signature[0] = 0;
                row.length = 1;
                row.kind = 0;
                row.patchCount = 0;
            }
            const std::string json = formatTableJson(table);
            writeFile("analysis-benchmark-zeros.json", std::vector<uint8_t>(json.begin(), json.end()));
            return HostileCase{"analysis-benchmark-zeros-64MiB.bin", "analysis-benchmark-zeros.json"};
        }(),
        [] {
            std::vector<uint8_t> cycle(LARGE_IMAGE);
            for (size_t i = 0; i < cycle.size(); ++i) {
                cycle[i] = static_cast<uint8_t>(i % 16);
            }
            writeFile("analysis-benchmark-cycle-64MiB.bin", cycle);
            AddressTable table = ADDRESS_TABLE;
            for (int32_t r = 0; r < ADDRESS_ROW_COUNT; ++r) {
                AddressSignature &row = table.rows[r];
                row.length = std::min(r + 1 + (r % 3) * 5, SIGNATURE_SLOT_SIZE);
                for (int32_t i = 0; i < row.length; ++i) {
                    row.signature[i] = static_cast<uint8_t>((r + i) % 16);
                }
                row.kind = r % 10;
                row.patchCount = 0;
            }
            const std::string json = formatTableJson(table);
            writeFile("analysis-benchmark-cycle.json", std::vector<uint8_t>(json.begin(), json.end()));
            return HostileCase{"analysis-benchmark-cycle-64MiB.bin", "analysis-benchmark-cycle.json"};
        }(),
    };
    return cases[which];
}

void BM_AddrscanHostileTable64MiB(benchmark::State &state) {
    const HostileCase &hostile = hostileCase(state.range(0));
    static const char *const MODES[] = {"--ini", "", "--near", "--suggest"};
    const char *mode = MODES[state.range(1)];
    std::vector<const char *> arguments = {"addrscan"};
    if (state.range(1) > 0) {
        arguments.insert(arguments.end(), {"--table", hostile.table.c_str()});
    }
    if (*mode != '\0') {
        arguments.push_back(mode);
    }
    arguments.push_back(hostile.image.c_str());
    FILE *sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        benchmark::DoNotOptimize(runAddrscan(static_cast<int>(arguments.size()), arguments.data(), sink, sink));
    }
    std::fclose(sink);
    state.SetLabel(std::string(state.range(0) == 0 ? "zeros" : "cycle") + " " +
                   (state.range(1) == 0 ? "--ini, built-in table" : *mode == '\0' ? "report" : mode));
}

BENCHMARK(BM_FindPattern17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memmem17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveAddresses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAnalyseFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearOneBrokenRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearEveryRowBroken64MiB)
    ->ArgsProduct({benchmark::CreateDenseRange(NEAR_PLAIN, NEAR_AVX512, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanImageBroken64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactIndex64MiB)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HyperscanIndex64MiB)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Analysis64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemmemAnalysis64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddrscanIni64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddrscanBroken64MiB)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddrscanSuggest64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddrscanHostileTable64MiB)->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
