// The title and icon the launcher sets on an X window, and the watch that
// finds the demo's own window and keeps them on it (see windowname.h).
#include "windowname.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "launcher.h"
#include "windowicon.h"
#include "xlibrary.h"

// The icon's size in bytes, as a property reads back.
static size_t IconBytes(void)
{
    return sizeof WINDOW_ICON[0] * (size_t)ICON_CARDINALS;
}

// The atoms the names take, looked up once a display is open.
static Atom g_utf8, g_netName, g_netIcon, g_netPid;

static void FindAtoms(Display *display)
{
    g_utf8 = g_internAtom(display, "UTF8_STRING", False);
    g_netName = g_internAtom(display, "_NET_WM_NAME", False);
    g_netIcon = g_internAtom(display, "_NET_WM_ICON", False);
    g_netPid = g_internAtom(display, "_NET_WM_PID", False);
}

// Whether the title is plain ASCII, which WM_NAME holds as a STRING.
static bool IsAscii(const std::string &text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// The length of the UTF-8 character at text[at], or 0 where none starts
// there (a control character counts as none).
static size_t CharacterLength(const std::string &text, size_t at)
{
    unsigned char c = (unsigned char)text[at];
    if (c < 0x80)
        return c >= 0x20 && c != 0x7f ? 1 : 0;
    size_t length = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!length || at + length > text.size())
        return 0;
    unsigned long value = c & (0x7f >> length);
    for (size_t k = 1; k < length; k++) {
        unsigned char next = (unsigned char)text[at + k];
        if ((next >> 6) != 2)
            return 0;
        value = value << 6 | (next & 0x3f);
    }
    static const unsigned long LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
    bool character =
        value >= LEAST[length] && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff);
    return character ? length : 0;
}

// The name of the file at path as a window's title shows it: each byte
// that starts no character as U+FFFD.
static std::string ShownName(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1), shown;
    for (size_t at = 0; at < name.size();) {
        size_t length = CharacterLength(name, at);
        shown += length ? name.substr(at, length) : std::string("\xef\xbf\xbd");
        at += length ? length : 1;
    }
    return shown;
}

std::string WindowTitle(const char *picture)
{
    return picture ? std::string(PROGRAM) + " \xe2\x80\x93 " + ShownName(picture) : PROGRAM;
}

void NameWindow(Display *display, Window window, const std::string &title)
{
    if (!g_utf8)
        FindAtoms(display);
    const unsigned char *text = (const unsigned char *)title.data();
    g_changeProperty(display, window, XA_WM_NAME, IsAscii(title) ? XA_STRING : g_utf8, 8,
                     PropModeReplace, text, (int)title.size());
    g_changeProperty(display, window, g_netName, g_utf8, 8, PropModeReplace, text,
                     (int)title.size());
    g_changeProperty(display, window, g_netIcon, XA_CARDINAL, 32, PropModeReplace,
                     (const unsigned char *)WINDOW_ICON, ICON_CARDINALS);
}

// The property's value as items of format bits (32: longs), or empty.
static std::vector<unsigned char> ReadProperty(Display *display, Window window, Atom property,
                                               int *format)
{
    Atom type = None;
    int itemBits = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = NULL;
    std::vector<unsigned char> value;
    if (g_getWindowProperty(display, window, property, 0, ICON_CARDINALS + 1, False,
                            AnyPropertyType, &type, &itemBits, &items, &after, &data) == Success &&
        data) {
        size_t itemBytes = itemBits == 32 ? sizeof(long) : (size_t)itemBits / 8;
        value.assign(data, data + items * itemBytes);
        *format = itemBits;
    }
    if (data)
        g_free(data);
    return value;
}

// Whether the window holds the names NameWindow sets.
static bool HoldsNames(Display *display, Window window, const std::string &title)
{
    int format = 0;
    std::vector<unsigned char> name = ReadProperty(display, window, XA_WM_NAME, &format);
    std::vector<unsigned char> netName = ReadProperty(display, window, g_netName, &format);
    std::vector<unsigned char> icon = ReadProperty(display, window, g_netIcon, &format);
    std::vector<unsigned char> ours(title.begin(), title.end());
    return name == ours && netName == ours && icon.size() == IconBytes() &&
           std::memcmp(icon.data(), WINDOW_ICON, IconBytes()) == 0;
}

// Whether the window is one that process pid made.
static bool MadeBy(Display *display, Window window, pid_t pid)
{
    int format = 0;
    std::vector<unsigned char> value = ReadProperty(display, window, g_netPid, &format);
    long made = 0;
    if (format != 32 || value.size() != sizeof made)
        return false;
    std::memcpy(&made, value.data(), sizeof made);
    return made == (long)pid;
}

// A window gone meanwhile is no error to end on.
static int IgnoreError(Display *, XErrorEvent *)
{
    return 0;
}

static int EndWatch(Display *)
{
    _exit(0);
}

// Watches window for its properties and its end, and looks whether it is
// the demo's. Returns it when it is, else 0.
static Window Consider(Display *display, Window window, pid_t demo)
{
    g_selectInput(display, window, PropertyChangeMask | StructureNotifyMask);
    return MadeBy(display, window, demo) ? window : 0;
}

// The demo's window among those there already, the root's children and
// theirs (a window manager's frames hold the windows they manage).
static Window FindAmongPresent(Display *display, Window root, pid_t demo)
{
    Window rootOut, parent, *children = NULL;
    unsigned int count = 0;
    Window found = 0;
    if (!g_queryTree(display, root, &rootOut, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; i++) {
        found = Consider(display, children[i], demo);
        Window *inner = NULL;
        unsigned int innerCount = 0;
        if (!found && g_queryTree(display, children[i], &rootOut, &parent, &inner, &innerCount))
            for (unsigned int j = 0; j < innerCount && !found; j++)
                found = Consider(display, inner[j], demo);
        if (inner)
            g_free(inner);
    }
    if (children)
        g_free(children);
    return found;
}

void NameDemoWindow(pid_t demo, const std::string &title)
{
    Display *display = LoadXlib() ? g_openDisplay(NULL) : NULL;
    if (!display)
        _exit(STATUS_FAILED);
    g_setErrorHandler(IgnoreError);
    g_setIOErrorHandler(EndWatch);
    FindAtoms(display);
    Window root = DefaultRootWindow(display);
    g_selectInput(display, root, SubstructureNotifyMask);
    Window named = FindAmongPresent(display, root, demo);
    if (named)
        NameWindow(display, named, title);
    for (;;) {
        XEvent event;
        g_nextEvent(display, &event);
        // The compatibility layer may make its window again, the first one gone.
        if (event.type == DestroyNotify && event.xdestroywindow.window == named) {
            named = 0;
        } else if (event.type == CreateNotify && !named) {
            named = Consider(display, event.xcreatewindow.window, demo);
            if (named)
                NameWindow(display, named, title);
        } else if (event.type == PropertyNotify && !named && event.xproperty.atom == g_netPid) {
            named = Consider(display, event.xproperty.window, demo);
            if (named)
                NameWindow(display, named, title);
        } else if (event.type == PropertyNotify && event.xproperty.window == named &&
                   (event.xproperty.atom == XA_WM_NAME || event.xproperty.atom == g_netName ||
                    event.xproperty.atom == g_netIcon) &&
                   !HoldsNames(display, named, title)) {
            NameWindow(display, named, title);
        }
    }
}
