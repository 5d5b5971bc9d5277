// A helper of the Wine tests that asks Windows what a person would see or do, where X11 tools
// cannot: the text of a message box, the close box of a window, the resources of an .exe.
//
//   win_tool dialog TITLE [SECONDS]   waits for a message box titled TITLE, prints each text of it
//                                     on a line, then presses its OK button and waits for the box
//                                     to go
//   win_tool close CAPTION            the close box of the window captioned CAPTION (what a click
//                                     on it sends: SC_CLOSE); exit code 1 when there is none
//   win_tool version FILE             "description TEXT", "product TEXT", "version TEXT",
//                                     "original TEXT", "icons N"
//
// Text is printed in UTF-8; names given on the command line are UTF-8 too (the manifest).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring wide(const char* text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

void print(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    std::printf("%s\n", out.c_str());
    std::fflush(stdout);
}

std::wstring text_of(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

BOOL CALLBACK print_static(HWND child, LPARAM) {
    wchar_t kind[64] = {};
    GetClassNameW(child, kind, 64);
    if (lstrcmpiW(kind, L"Static") == 0) {
        const std::wstring text = text_of(child);
        if (!text.empty()) print(text);
    }
    return TRUE;
}

int dialog(const char* title, int seconds) {
    const std::wstring name = wide(title);
    HWND box = nullptr;
    for (int waited = 0; box == nullptr && waited < seconds * 10; ++waited) {
        box = FindWindowW(L"#32770", name.c_str());  // the class of dialog boxes
        if (box == nullptr) Sleep(100);
    }
    if (box == nullptr) {
        std::printf("no message box '%s'\n", title);
        return 1;
    }
    EnumChildWindows(box, print_static, 0);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // Gone before this returns: a key sent next must reach the program's window, not the box.
    for (int waited = 0; IsWindow(box) != 0; ++waited) {
        if (waited == 100) return 1;
        Sleep(50);
    }
    return 0;
}

int close(const char* caption) {
    HWND window = FindWindowW(nullptr, wide(caption).c_str());
    if (window == nullptr) return 1;
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
}

std::wstring version_string(const std::vector<BYTE>& info, const wchar_t* translation,
                            const wchar_t* field) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\") + translation + L"\\" + field;
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(info.data(), key.c_str(), &value, &length) == 0 || length == 0) return L"";
    return static_cast<const wchar_t*>(value);
}

int version(const char* file) {
    const std::wstring path = wide(file);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        std::printf("no version information\n");
        return 1;
    }
    std::vector<BYTE> info(size);
    if (GetFileVersionInfoW(path.c_str(), 0, size, info.data()) == 0) return 1;
    struct Translation {
        WORD language, code_page;
    };
    Translation* t = nullptr;
    UINT length = 0;
    if (VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t),
                       &length) == 0 ||
        length < sizeof(Translation)) {
        return 1;
    }
    wchar_t block[16];
    swprintf(block, 16, L"%04x%04x", t->language, t->code_page);
    print(L"description " + version_string(info, block, L"FileDescription"));
    print(L"product " + version_string(info, block, L"ProductName"));
    print(L"version " + version_string(info, block, L"FileVersion"));
    print(L"original " + version_string(info, block, L"OriginalFilename"));
    print(L"comments " + version_string(info, block, L"Comments"));
    const UINT icons = ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0);
    std::printf("icons %u\n", icons);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "dialog" && argc > 2) return dialog(argv[2], argc > 3 ? std::atoi(argv[3]) : 15);
    if (what == "close" && argc > 2) return close(argv[2]);
    if (what == "version" && argc > 2) return version(argv[2]);
    std::printf("usage: win_tool dialog TITLE [SECONDS] | close CAPTION | version FILE\n");
    return 2;
}
