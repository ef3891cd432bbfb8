// Finds the message box another program shows, reads it, and presses its OK
// button (or another), as a user would. Native Windows boxes hold no Tk
// widgets, so the window tests read them through this program.
//
//   message_box_reader PROGRAM [SECONDS [BUTTON]]
//
// Waits up to SECONDS (30 by default) for a visible dialog window of a process
// running PROGRAM (such as "quenfold.exe"; other programs' boxes are left
// alone), or of the one process whose id PROGRAM is (one copy's boxes, not
// another's), and for its text, then prints three lines of hexadecimal UTF-8 (text
// passes through no code page): the box's title, its text, and its icon, one
// of "error", "information", "warning", "question", "none" or "other". BUTTON
// is the one pressed then: "ok" (the default), or a question's "yes" or "no". Exit
// status 0 once the box has closed, 2 for wrong arguments, 3 when no box
// appeared, 4 when it did not close.

#define UNICODE
#include <windows.h>

// Needs windows.h before it.
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <set>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        text.push_back(digits[byte >> 4U]);
        text.push_back(digits[byte & 0xFU]);
    }
    return text;
}

std::wstring window_text(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// The processes running the program of that name, now, or the one of that id.
std::set<DWORD> processes_of(const std::wstring& program) {
    if (std::all_of(program.begin(), program.end(), iswdigit)) return {std::wcstoul(program.c_str(), nullptr, 10)};
    std::set<DWORD> found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (lstrcmpiW(entry.szExeFile, program.c_str()) == 0) found.insert(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

struct Search {
    std::set<DWORD> processes;
    HWND found = nullptr;
};

HWND find_box(const std::wstring& program) {
    Search search{processes_of(program)};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto& wanted = *reinterpret_cast<Search*>(context);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (!wanted.processes.count(process) || !IsWindowVisible(window) || class_of(window) != L"#32770")
                return TRUE;
            wanted.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Pixels as 0x00RRGGBB, row by row: a DIB section of width x height.
class Picture {
public:
    Picture(int picture_width, int picture_height) : width(picture_width), height(picture_height) {
        BITMAPINFO format{};
        format.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        context = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(context, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous = SelectObject(context, bitmap);
    }
    ~Picture() {
        SelectObject(context, previous);
        DeleteObject(bitmap);
        DeleteDC(context);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    HDC dc() const { return context; }
    std::uint32_t* pixels() const {
        GdiFlush();
        return static_cast<std::uint32_t*>(bits);
    }
    size_t size() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }

    const int width, height;

private:
    HDC context;
    HBITMAP bitmap;
    HGDIOBJ previous;
    void* bits = nullptr;
};

long difference(const Picture& a, const Picture& b) {
    long sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (unsigned shift = 0; shift < 24; shift += 8) {
            sum += std::labs(static_cast<long>((a.pixels()[i] >> shift) & 0xFFU) -
                             static_cast<long>((b.pixels()[i] >> shift) & 0xFFU));
        }
    }
    return sum;
}

// Which of the system's icons the icon control shows. Another process's icon
// handle cannot be read, so its pixels are taken from the screen and compared
// with each system icon drawn on the same background.
std::string icon_name(HWND control) {
    if (control == nullptr) return "none";
    RECT area{};
    GetClientRect(control, &area);
    POINT origin{0, 0};
    ClientToScreen(control, &origin);
    const Picture shown(area.right, area.bottom);
    HDC screen = GetDC(nullptr);
    BitBlt(shown.dc(), 0, 0, shown.width, shown.height, screen, origin.x, origin.y, SRCCOPY);
    ReleaseDC(nullptr, screen);

    const struct {
        LPCWSTR id;
        const char* name;
    } icons[] = {
        {IDI_ERROR, "error"}, {IDI_INFORMATION, "information"}, {IDI_WARNING, "warning"}, {IDI_QUESTION, "question"}};
    const std::uint32_t background = shown.pixels()[0];
    std::string nearest = "other";
    long least = -1;
    long runner_up = -1;
    for (const auto& icon : icons) {
        const Picture drawn(shown.width, shown.height);
        std::fill_n(drawn.pixels(), drawn.size(), background);
        DrawIconEx(drawn.dc(), 0, 0, LoadIconW(nullptr, icon.id), 0, 0, 0, nullptr, DI_NORMAL);
        const long off = difference(shown, drawn);
        if (least < 0 || off < least) {
            runner_up = least;
            least = off;
            nearest = icon.name;
        } else if (runner_up < 0 || off < runner_up) {
            runner_up = off;
        }
    }
    // Only a clear likeness counts.
    return least * 4 < runner_up ? nearest : "other";
}

struct BoxView {
    std::wstring text;
    HWND icon = nullptr;
};

BoxView read_controls(HWND box) {
    BoxView view;
    EnumChildWindows(
        box,
        [](HWND control, LPARAM result) -> BOOL {
            auto& found = *reinterpret_cast<BoxView*>(result);
            if (class_of(control) != L"Static") return TRUE;
            if ((GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
                found.icon = control;
            } else if (const auto text = window_text(control); !text.empty()) {
                found.text = text;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&view));
    return view;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) return 2;
    const std::string name = argv[1];
    const std::string button_name = argc > 3 ? argv[3] : "ok";
    const int button = button_name == "yes" ? IDYES : button_name == "no" ? IDNO : button_name == "ok" ? IDOK : 0;
    if (button == 0) return 2;
    const std::wstring program(name.begin(), name.end());
    const DWORD limit = 1000U * static_cast<DWORD>(argc > 2 ? std::atoi(argv[2]) : 30);
    const DWORD start = GetTickCount();
    HWND box = nullptr;
    while ((box = find_box(program)) == nullptr) {
        if (GetTickCount() - start > limit) return 3;
        Sleep(50);
    }
    // The box's controls are made while it opens, its text last, and its icon
    // is read from the screen once drawn: read until both are there, or until
    // the box has had ten seconds to show them (a loaded machine draws late).
    const DWORD shown = GetTickCount();
    BoxView view;
    std::string icon;
    for (;;) {
        view = read_controls(box);
        icon = icon_name(view.icon);
        if ((!view.text.empty() && icon != "other") || GetTickCount() - shown > 10000) break;
        Sleep(50);
    }
    std::printf("%s\n%s\n%s\n", hex(utf8(window_text(box))).c_str(), hex(utf8(view.text)).c_str(), hex(icon).c_str());
    std::fflush(stdout);

    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    while (IsWindow(box) && IsWindowVisible(box)) {
        if (GetTickCount() - start > limit) return 4;
        Sleep(50);
    }
    return 0;
}
