// Windows' rules for paths (see windowspath.h).
#include "windowspath.h"

#include <windows.h>

#include <cstring>
#include <strings.h>

#include "systemerror.h"
#include "widetext.h"

// From this length on a path reaches the system in the \\?\ form: the
// limit of a folder's path (MAX_PATH less room for an 8.3 name).
static const size_t LONG_PATH = MAX_PATH - 12;

static bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The reserved names whose last character is a digit 1 to 9 (or the
// superscripts ¹ ² ³, which Windows takes for digits there).
static bool IsNumberedDevice(const std::string &base)
{
    if (base.size() < 4)
        return false;
    std::string stem = base.substr(0, 3);
    if (strcasecmp(stem.c_str(), "COM") != 0 && strcasecmp(stem.c_str(), "LPT") != 0)
        return false;
    std::string number = base.substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool IsDeviceName(const char *path)
{
    if (std::strncmp(path, "\\\\?\\", 4) == 0)
        return false;
    std::string name(path);
    size_t slash = name.find_last_of("/\\");
    name = name.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.size() >= 2 && name[1] == ':' && slash == std::string::npos)
        name = name.substr(2);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    // The name before its extension (or a device's ':'), less its trailing spaces.
    std::string base = name.substr(0, name.find_first_of(".:"));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static const char *const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *device : DEVICES)
        if (strcasecmp(base.c_str(), device) == 0)
            return true;
    return IsNumberedDevice(base);
}

size_t RootLength(const std::string &path)
{
    size_t start = 0;
    bool unc = false;
    if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
        (path[2] == '?' || path[2] == '.') && IsSeparator(path[3])) {
        start = 4;
        unc = path.size() >= 8 && strncasecmp(path.c_str() + 4, "UNC", 3) == 0 &&
              IsSeparator(path[7]);
        if (unc)
            start = 8;
    } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        start = 2;
        unc = true;
    }
    if (unc) {
        // The server and the share, with the separator after them.
        size_t server = path.find_first_of("/\\", start);
        size_t share = server == std::string::npos ? server : path.find_first_of("/\\", server + 1);
        return share == std::string::npos ? path.size() : share + 1;
    }
    if (path.size() >= start + 2 && path[start + 1] == ':')
        return start + 2 + (path.size() > start + 2 && IsSeparator(path[start + 2]) ? 1 : 0);
    if (start > 0) {
        // Another object's name, as \\?\Volume{...}\: up to its separator.
        size_t end = path.find_first_of("/\\", start);
        return end == std::string::npos ? path.size() : end + 1;
    }
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

bool SystemPath(const char *path, std::wstring *wide)
{
    if (!Utf8ToWide(path, wide))
        return false;
    if (wide->size() < LONG_PATH || wide->compare(0, 4, L"\\\\?\\") == 0 ||
        wide->compare(0, 4, L"\\\\.\\") == 0)
        return true;
    DWORD n = GetFullPathNameW(wide->c_str(), 0, NULL, NULL);
    std::wstring full(n, L'\0');
    DWORD got = n ? GetFullPathNameW(wide->c_str(), n, &full[0], NULL) : 0;
    if (got == 0 || got >= n)
        return true;  // left as it is: the system says what is wrong with it
    full.resize(got);
    if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0)
        *wide = full;
    else if (full.compare(0, 2, L"\\\\") == 0)
        *wide = L"\\\\?\\UNC\\" + full.substr(2);
    else
        *wide = L"\\\\?\\" + full;
    return true;
}

// The value of the environment variable name; empty when it has none.
static std::wstring Variable(const wchar_t *name)
{
    DWORD n = GetEnvironmentVariableW(name, NULL, 0);
    std::wstring value(n, L'\0');
    DWORD got = n ? GetEnvironmentVariableW(name, &value[0], n) : 0;
    value.resize(got < n ? got : 0);
    return value;
}

std::string UserTempFolder(std::string *shown, std::string *why)
{
    static const wchar_t *const VARIABLES[] = {L"TMP", L"TEMP", L"USERPROFILE"};
    std::wstring folder;
    std::string from = "the Windows folder";
    for (const wchar_t *name : VARIABLES) {
        folder = Variable(name);
        if (!folder.empty()) {
            from = WideToUtf8(name);
            break;
        }
    }
    if (folder.empty()) {
        wchar_t windows[MAX_PATH];
        UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
        folder.assign(windows, n < MAX_PATH ? n : 0);
    }
    std::string text = WideToUtf8(folder.c_str());
    *shown = (text.empty() ? std::string("?") : text) + " (" + from + ")";
    if (text.empty()) {
        *why = "it is not valid Unicode";
        return "";
    }
    if (IsDeviceName(text.c_str())) {
        *why = "it is a character device, not a folder";
        return "";
    }
    // Made whole into a buffer of its own: the value is not written over
    // while it is read.
    DWORD n = GetFullPathNameW(folder.c_str(), 0, NULL, NULL);
    std::wstring full(n, L'\0');
    DWORD got = n ? GetFullPathNameW(folder.c_str(), n, &full[0], NULL) : 0;
    if (got == 0 || got >= n) {
        *why = SystemErrorText(GetLastError());
        return "";
    }
    full.resize(got);
    std::string whole = WideToUtf8(full.c_str());
    while (whole.size() > RootLength(whole) && (whole.back() == '\\' || whole.back() == '/'))
        whole.pop_back();
    return whole;
}

FileKind KindOfHandle(void *handle)
{
    HANDLE h = (HANDLE)handle;
    BY_HANDLE_FILE_INFORMATION info;
    switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
        return GetFileInformationByHandle(h, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                   ? FILEKIND_FOLDER
                   : FILEKIND_REGULAR;
    case FILE_TYPE_PIPE:
        return FILEKIND_FIFO;
    case FILE_TYPE_CHAR:
        return FILEKIND_CHARACTER_DEVICE;
    default:
        return FILEKIND_UNKNOWN;
    }
}

std::string ProgramFolder(void)
{
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(NULL, &path[0], (DWORD)path.size());
    if (n == 0 || n >= path.size())
        return "";
    path.resize(n);
    std::string text = WideToUtf8(path.c_str());
    size_t slash = text.find_last_of("\\/");
    return slash == std::string::npos ? "" : text.substr(0, slash);
}
