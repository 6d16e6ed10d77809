// The resources of the built ovkUpdater.exe, read back with the calls that
// Windows itself uses: the manifest through an activation context and the
// resource loader, the version through the version API.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ovk_version.h"
#include "tests/wine/win32_test_support.h"

namespace {

// Checks the built executable without running it. Run level and supported systems are asked of an
// activation context made from the file, while the remaining manifest settings are searched for as
// text in the raw resource. The version test copies the version block into a buffer and picks
// numbers and strings out of it by query path. Expected versions come from the OVK_VERSION macros,
// so a resource that was not rebuilt after a version change fails here. The tests share no state
// and each loads the file for itself.
std::wstring updaterPath() { return environmentPath("OVK_UPDATER"); }

std::string manifestText() {
    // Mapped as data only: none of the program's code runs and its imports are not resolved, yet
    // the resource calls accept the handle.
    HMODULE module = LoadLibraryExW(updaterPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // An ASSERT cannot stand in a function that returns a value, hence the explicit return below.
    EXPECT_NE(module, nullptr);
    if (module == nullptr) {
        return "";
    }
    std::string text;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    EXPECT_NE(found, nullptr) << "no manifest, type 24 id 1";
    if (found != nullptr) {
        HGLOBAL loaded = LoadResource(module, found);
        const char *bytes = static_cast<const char *>(LockResource(loaded));
        // The resource carries no NUL of its own, so its length must come from SizeofResource. The
        // bytes are copied here because the pointer dies with FreeLibrary.
        text.assign(bytes, SizeofResource(module, found));
    }
    FreeLibrary(module);
    return text;
}

// The activation context that the system makes from the manifest when the
// program starts; INVALID_HANDLE_VALUE when it does not parse.
HANDLE updaterActivationContext() {
    // Kept in a local variable: lpSource points into this string until CreateActCtxW returns.
    const std::wstring path = updaterPath();
    ACTCTXW context = {};
    context.cbSize = sizeof context;
    // Without this flag lpResourceName is ignored. The caller owns the returned handle and ends it
    // with ReleaseActCtx.
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    return CreateActCtxW(&context);
}

TEST(Manifest, RunsAsInvokerWithoutUiAccess) {
    HANDLE activation = updaterActivationContext();
    ASSERT_NE(activation, INVALID_HANDLE_VALUE) << "the manifest does not parse: " << GetLastError();
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel = {};
    // With flags 0 the given handle is queried, so the context need not be activated first.
    ASSERT_TRUE(QueryActCtxW(0, activation, nullptr, RunlevelInformationInActivationContext, &runLevel,
                             sizeof runLevel, nullptr));
    EXPECT_EQ(runLevel.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(runLevel.UiAccess, 0u);
    ReleaseActCtx(activation);
}

TEST(Manifest, SupportsWindows7To11) {
    HANDLE activation = updaterActivationContext();
    ASSERT_NE(activation, INVALID_HANDLE_VALUE);
    // A count, then that many entries, as Windows 10 and Wine lay them out
    // (MinGW's header lacks MaxVersionTested); room for more than the
    // manifest holds.
    struct Element {
        GUID Id;
        ACTCTX_COMPATIBILITY_ELEMENT_TYPE Type;
        // Unused by the checks but part of the stride: an element takes 32 bytes with it and 20
        // without, so every entry after the first would be read from the wrong place.
        ULONGLONG MaxVersionTested;
    };
    struct {
        DWORD count;
        // With spare room, a fifth entry shows up as a wrong count instead of a failed query.
        Element elements[16];
    } compatibility = {};
    ASSERT_TRUE(QueryActCtxW(0, activation, nullptr, CompatibilityInformationInActivationContext, &compatibility,
                             sizeof compatibility, nullptr));
    ReleaseActCtx(activation);
    const GUID expected[] = {
        {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}},  // Windows 7
        {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}},  // Windows 8
        {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}},  // Windows 8.1
        {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}},  // Windows 10 and 11
    };
    // Entries are compared by position, so the manifest's order counts too.
    ASSERT_EQ(compatibility.count, 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(compatibility.elements[i].Type, ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) << i;
        EXPECT_TRUE(IsEqualGUID(compatibility.elements[i].Id, expected[i])) << i;
    }
}

TEST(Manifest, AsksForCommonControls6DpiAwarenessAndLongPaths) {
    // Settings the activation context does not report: read from the
    // manifest resource as the loader hands it out.
    const std::string text = manifestText();
    for (const char *part : {
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
             "publicKeyToken=\"6595b64144ccf1df\"",
             "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
             "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>",
             "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
             "version=\"" OVK_VERSION ".0\"",
         }) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

std::wstring versionString(const std::vector<char> &block, const wchar_t *language, const wchar_t *name) {
    const std::wstring query = std::wstring(L"\\StringFileInfo\\") + language + L"\\" + name;
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || value == nullptr) {
        return L"<missing>";
    }
    // The value points into block and is read up to its NUL; the copy outlives the block.
    return std::wstring(static_cast<const wchar_t *>(value));
}

// Widens char by char, which is right for ASCII text such as a version number.
std::wstring wide(const char *text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

TEST(Version, EqualsTheProjectVersionInEnglishAndJapanese) {
    const std::wstring path = updaterPath();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xfeef04bdu);
    // MAKELONG takes the low word first, so minor precedes major: 1.2.3 gives 0x00010002 here and
    // 0x00030000 in low.
    const DWORD high = MAKELONG(OVK_VERSION_MINOR, OVK_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, OVK_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD *translations = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations),
                               &length));
    // The length is in bytes: two pairs of language and code page, each value a 2-byte WORD.
    ASSERT_EQ(length, 8u);
    EXPECT_EQ(translations[0], 0x0409);
    EXPECT_EQ(translations[1], 1200);
    EXPECT_EQ(translations[2], 0x0411);
    EXPECT_EQ(translations[3], 1200);

    // Each block is named by its translation pair in hexadecimal: 0x0409 with 1200, which is
    // 0x04b0, gives "040904b0".
    for (const wchar_t *language : {L"040904b0", L"041104b0"}) {
        const std::string where = utf8(language);
        EXPECT_EQ(versionString(block, language, L"FileVersion"), wide(OVK_VERSION)) << where;
        EXPECT_EQ(versionString(block, language, L"ProductVersion"), wide(OVK_VERSION)) << where;
        EXPECT_EQ(versionString(block, language, L"OriginalFilename"), L"ovkUpdater.exe") << where;
        EXPECT_EQ(versionString(block, language, L"InternalName"), L"ovkUpdater") << where;
        EXPECT_EQ(versionString(block, language, L"ProductName"), L"ovkUpdater") << where;
        EXPECT_NE(versionString(block, language, L"LegalCopyright").find(L"MIT License"), std::wstring::npos)
            << where;
    }
    EXPECT_EQ(versionString(block, L"040904b0", L"FileDescription"),
              L"Updates SWRSAddr.ini for ovk.exe and starts ovk.exe");
    EXPECT_EQ(versionString(block, L"041104b0", L"FileDescription"),
              L"ovk.exe の SWRSAddr.ini を更新して ovk.exe を起動します");
}

}  // namespace
