#include <windows.h>
// After <windows.h>, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include "platform/tool_io.h"

namespace {

std::string utf8Of(const wchar_t *text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr);
    }
    return out;
}

std::wstring wideOf(const char *text, int length) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    std::wstring out(size > 0 ? static_cast<size_t>(size) : 0, L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text, length, &out[0], size);
    }
    return out;
}

}  // namespace

std::vector<std::string> toolArguments(int argc, char **argv) {
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(utf8Of(wide[i], static_cast<int>(wcslen(wide[i]))));
    }
    LocalFree(wide);
    return arguments;
}

FILE *openForReading(const char *utf8Path) {
    return _wfopen(wideOf(utf8Path, static_cast<int>(strlen(utf8Path))).c_str(), L"rb");
}

int64_t regularFileSize(FILE *file) {
    struct _stati64 status;
    if (_fstati64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        return -1;
    }
    return static_cast<int64_t>(status.st_size);
}

void writeText(FILE *stream, const std::string &utf8) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        std::fwrite(utf8.data(), 1, utf8.size(), stream);
        return;
    }
    // A console: what the stream holds goes first, then the text as UTF-16,
    // in pieces that every console takes.
    std::fflush(stream);
    const std::wstring wide = wideOf(utf8.data(), static_cast<int>(utf8.size()));
    for (size_t start = 0; start < wide.size();) {
        DWORD piece = static_cast<DWORD>(wide.size() - start < 8192 ? wide.size() - start : 8192);
        if (piece > 1 && IS_HIGH_SURROGATE(wide[start + piece - 1])) {
            --piece;  // a pair of surrogates stays in one piece
        }
        DWORD written = 0;
        if (!WriteConsoleW(handle, wide.data() + start, piece, &written, nullptr) || written == 0) {
            return;
        }
        start += written;
    }
}

void setBinaryOutput(FILE *stream) { _setmode(_fileno(stream), _O_BINARY); }
