// Running addrscan in the test's process, on files of each test's own.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs addrscan with these arguments (its name is put in front).
Outcome addrscan(std::vector<const char *> arguments);

// Runs addrscan with its output going to `out`, which it leaves open;
// Outcome::out stays empty.
Outcome addrscanTo(FILE *out, std::vector<const char *> arguments);

// A file name of the running test's own, as the tests may run in parallel:
// "addrscan-TEST" and `suffix`.
std::string testFile(const char *suffix);

// The game file of the running test: testFile(".bin").
std::string gamePath();

// The whole content of a file, or "" where it cannot be read.
std::string readFile(const std::string &path);

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes);

// Two versions written as the test's own files "-old.bin" and "-new.bin";
// their paths.
struct PairFiles {
    std::string oldPath;
    std::string newPath;
};
PairFiles writePair(const std::vector<uint8_t> &oldBytes, const std::vector<uint8_t> &newBytes);
void writeGame(const std::vector<uint8_t> &bytes);

// The report line of a key, or "".
std::string lineOf(const std::string &report, const std::string &key);

// The offset in sampleImage(8192, 1000) at which a row's occurrence starts.
size_t sampleOffset(int32_t row);
