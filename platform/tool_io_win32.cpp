#include <windows.h>
// After <windows.h>, which it needs.
#include <fcntl.h>
#include <cerrno>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include "platform/tool_io.h"
#include "platform/win32_text.h"

std::vector<std::string> toolArguments(int argc, char **argv) {
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Only when the split fails do the narrow arguments serve, in whatever encoding the C runtime
    // gave them.
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(wideToUtf8(wide[i], wcslen(wide[i])));
    }
    LocalFree(wide);
    return arguments;
}

FILE *openForReading(const char *utf8Path) {
    return _wfopen(utf8ToWide(utf8Path, strlen(utf8Path)).c_str(), L"rb");
}

FILE *openForWriting(const char *utf8Path) {
    return _wfopen(utf8ToWide(utf8Path, strlen(utf8Path)).c_str(), L"wb");
}

bool removeFile(const char *utf8Path) { return _wremove(utf8ToWide(utf8Path, strlen(utf8Path)).c_str()) == 0; }

bool isDirectory(const char *utf8Path) {
    const DWORD attributes = GetFileAttributesW(utf8ToWide(utf8Path, strlen(utf8Path)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int64_t regularFileSize(FILE *file) {
    struct _stati64 status;
    if (_fstati64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        return -1;
    }
    return static_cast<int64_t>(status.st_size);
}

const uint8_t *mapForReading(FILE *file, int64_t size) {
    // An empty file cannot be mapped, so size 0 gives null just as a failure does. The upper bound
    // matters in a 32-bit build, where the cast to SIZE_T would cut the size.
    if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX) {
        return nullptr;
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // The view holds the mapping open: its handle is not needed after.
    const HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) {
        return nullptr;
    }
    const void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    CloseHandle(mapping);
    return static_cast<const uint8_t *>(view);
}

void unmapView(const uint8_t *bytes, int64_t) { UnmapViewOfFile(bytes); }

bool writeText(FILE *stream, const std::string &utf8) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for a file or pipe, which then gets the UTF-8 bytes through the
    // stream's buffer; a write error may surface only at a later flush.
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
    }
    // A console: what the stream holds goes first, then the text as UTF-16,
    // in pieces that every console takes.
    if (std::fflush(stream) != 0) {
        return false;
    }
    const std::wstring wide = utf8ToWide(utf8.data(), utf8.size());
    for (size_t start = 0; start < wide.size();) {
        DWORD piece = static_cast<DWORD>(wide.size() - start < 8192 ? wide.size() - start : 8192);
        // If unit 8191 is a high surrogate, this piece has 8191 units and the next starts with the
        // pair. A piece of one is never shortened, or the loop would stand still.
        if (piece > 1 && IS_HIGH_SURROGATE(wide[start + piece - 1])) {
            --piece;  // a pair of surrogates stays in one piece
        }
        DWORD written = 0;
        if (!WriteConsoleW(handle, wide.data() + start, piece, &written, nullptr) || written == 0) {
            // WriteConsoleW does not set errno, unlike the stream calls above.
            errno = EIO;
            return false;
        }
        // Advances by what was taken, so a short write resumes there.
        start += written;
    }
    return true;
}

void setBinaryMode(FILE *stream) { _setmode(_fileno(stream), _O_BINARY); }
