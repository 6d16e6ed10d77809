/*
 * Calls runAddrscan inside the test's process with temporary files as its outputs, and hands back
 * the exit code with the text written. The file helpers build their names from gtest's current
 * test, so they may be called only while a test is running.
 */
#include "tests/logic/addrscan_harness.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "addrscan/addrscan.h"

namespace {

// Reads from the start, wherever the writer stopped, and closes the file: a FILE passes through
// here once.
std::string contentOf(FILE *file) {
    std::string text;
    std::rewind(file);
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        text += static_cast<char>(c);
    }
    std::fclose(file);
    return text;
}

}  // namespace

Outcome addrscan(std::vector<const char *> arguments) {
    arguments.insert(arguments.begin(), "addrscan");
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    const int code = runAddrscan(static_cast<int>(arguments.size()), arguments.data(), out, err);
    return Outcome{code, contentOf(out), contentOf(err)};
}

Outcome addrscanTo(FILE *out, std::vector<const char *> arguments) {
    arguments.insert(arguments.begin(), "addrscan");
    FILE *err = std::tmpfile();
    const int code = runAddrscan(static_cast<int>(arguments.size()), arguments.data(), out, err);
    return Outcome{code, "", contentOf(err)};
}

std::string testFile(const char *suffix) {
    return std::string("addrscan-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
}

std::string gamePath() { return testFile(".bin"); }

std::string readFile(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    return file == nullptr ? std::string() : contentOf(file);
}

// ASSERT_NE leaves the function with a bare return, so the function has to stay void.
void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
    std::fclose(file);
}

void writeGame(const std::vector<uint8_t> &bytes) { writeBytes(gamePath(), bytes); }

PairFiles writePair(const std::vector<uint8_t> &oldBytes, const std::vector<uint8_t> &newBytes) {
    const PairFiles files = {testFile("-old.bin"), testFile("-new.bin")};
    writeBytes(files.oldPath, oldBytes);
    writeBytes(files.newPath, newBytes);
    return files;
}

std::string lineOf(const std::string &report, const std::string &key) {
    // The newline before the key and the space after it keep it from matching inside a line or as
    // the start of a longer key; a report's very first line is therefore not found.
    const size_t start = report.find("\n" + key + " ");
    if (start == std::string::npos) {
        return "";
    }
    return report.substr(start + 1, report.find('\n', start + 1) - start - 1);
}

size_t sampleOffset(int32_t row) { return 1000 + 128 + 64 * static_cast<size_t>(row); }
