// ~/.xscreensaver read and edited as XScreenSaver reads it (see
// xscreensaverfile.h): "name: value" lines, a backslash at a line's end
// continuing it, and in the programs list an entry ended by "\n".
#include "xscreensaverfile.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const char *FILE_NAME = "/.xscreensaver";
static const char *PROGRAMS = "programs";
static const char *HACK_NAME = "qev-demo";
// How XScreenSaver's own editor lays out an entry of the list: the command
// indented, then "\n".
static const char *ENTRY_INDENT = "\t\t\t\t";
static const char *ENTRY_END = "\t\t\t\t    \\n";

std::string SettingsFilePath(void)
{
    const char *home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + FILE_NAME;
    passwd entry, *user = NULL;
    char buf[16384];
    if (getpwuid_r(getuid(), &entry, buf, sizeof buf, &user) != 0 || !user)
        return FILE_NAME + 1;
    return std::string(user->pw_dir) + FILE_NAME;
}

int ReadSettingsFile(const std::string &path, std::string *text, std::string *why)
{
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) {
        if (errno == ENOENT)
            return 0;
        *why = std::strerror(errno);
        return -1;
    }
    text->clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0 &&
           (long)(text->size() + n) <= SETTINGS_FILE_MAX_BYTES)
        text->append(buf, n);
    bool failed = std::ferror(in) != 0;
    int readErrno = errno;
    std::fclose(in);
    if (n > 0) {
        *why = "it is larger than " + std::to_string(SETTINGS_FILE_MAX_BYTES >> 20) +
               " MB, more than any settings file";
        return -1;
    }
    if (failed) {
        *why = std::strerror(readErrno ? readErrno : EIO);
        return -1;
    }
    return 1;
}

// The file as its lines, without their line ends.
static std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

static bool EndsContinued(const std::string &line)
{
    return !line.empty() && line.back() == '\\';
}

static std::string Trimmed(const std::string &text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The length of "name:" at the start of line (after blanks, and the "*" or
// "." a resource may begin with); 0 when the line does not set name.
static size_t SetsName(const std::string &line, const char *name)
{
    size_t at = line.find_first_not_of(" \t");
    while (at != std::string::npos && at < line.size() && (line[at] == '*' || line[at] == '.'))
        at++;
    size_t length = std::strlen(name);
    if (at == std::string::npos || line.compare(at, length, name) != 0)
        return 0;
    size_t colon = line.find_first_not_of(" \t", at + length);
    return colon != std::string::npos && line[colon] == ':' ? colon + 1 : 0;
}

// The first line that sets name, and the last of the lines it continues to
// (first == lines.size() when none does).
static void FindSetting(const std::vector<std::string> &lines, const char *name, size_t *first,
                        size_t *last, size_t *valueAt)
{
    *first = *last = lines.size();
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].empty() || lines[i][0] == '#' || lines[i][0] == '!')
            continue;
        if (size_t at = SetsName(lines[i], name)) {
            *first = *last = i;
            *valueAt = at;
            while (EndsContinued(lines[*last]) && *last + 1 < lines.size())
                ++*last;
            return;
        }
        while (EndsContinued(lines[i]) && i + 1 < lines.size())
            i++;
    }
}

// The value of lines first..last, continuations joined.
static std::string JoinedValue(const std::vector<std::string> &lines, size_t first, size_t last,
                               size_t valueAt)
{
    std::string value;
    for (size_t i = first; i <= last; i++) {
        std::string part = i == first ? lines[i].substr(valueAt) : lines[i];
        if (EndsContinued(part))
            part.pop_back();
        value += part;
    }
    return value;
}

std::string SettingValue(const std::string &text, const char *name)
{
    std::vector<std::string> lines = SplitLines(text);
    size_t first, last, valueAt = 0;
    FindSetting(lines, name, &first, &last, &valueAt);
    return first < lines.size() ? Trimmed(JoinedValue(lines, first, last, valueAt)) : "";
}

bool SettingIsTrue(const std::string &value)
{
    std::string word;
    for (char c : value)
        word += (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return word == "true" || word == "yes" || word == "on" || word == "1";
}

// Whether an entry of the list runs this hack: its command's first word,
// after the "-" that turns an entry off and a "GL:" or other visual, is
// qev-demo, or a path to it.
static bool RunsHack(const std::string &entry)
{
    std::string command = Trimmed(entry);
    if (!command.empty() && command[0] == '-')
        command = Trimmed(command.substr(1));
    size_t colon = command.find(':'), space = command.find_first_of(" \t");
    if (colon != std::string::npos && (space == std::string::npos || colon < space))
        command = Trimmed(command.substr(colon + 1));
    std::string word = command.substr(0, command.find_first_of(" \t"));
    if (word.size() >= 2 && word.front() == '\'' && word.back() == '\'')
        word = word.substr(1, word.size() - 2);
    size_t slash = word.rfind('/');
    return (slash == std::string::npos ? word : word.substr(slash + 1)) == HACK_NAME;
}

// The list's entries, each ended by "\n" (the last may not be).
static std::vector<std::string> Entries(const std::string &value)
{
    std::vector<std::string> entries;
    size_t start = 0;
    while (start < value.size()) {
        size_t end = value.find("\\n", start);
        std::string entry = value.substr(start, end == std::string::npos ? end : end - start);
        if (!Trimmed(entry).empty())
            entries.push_back(entry);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return entries;
}

static std::string JoinedLines(const std::vector<std::string> &lines, bool endsWithNewline)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); i++) {
        text += lines[i];
        if (i + 1 < lines.size() || endsWithNewline)
            text += '\n';
    }
    return text;
}

int AddHackEntry(const std::string &text, const std::string &command, std::string *edited,
                 int *number)
{
    std::vector<std::string> lines = SplitLines(text);
    std::string entryLine = ENTRY_INDENT + command + ENTRY_END;
    size_t first, last, valueAt = 0;
    FindSetting(lines, PROGRAMS, &first, &last, &valueAt);
    if (first == lines.size()) {
        lines.push_back(PROGRAMS + std::string(":\t\\"));
        lines.push_back(entryLine);
        *edited = JoinedLines(lines, true);
        *number = 1;
        return ENTRY_ADDED;
    }
    std::string value = Trimmed(JoinedValue(lines, first, last, valueAt));
    std::vector<std::string> entries = Entries(value);
    for (size_t i = 0; i < entries.size(); i++) {
        if (RunsHack(entries[i])) {
            *number = (int)i + 1;
            *edited = text;
            return ENTRY_THERE;
        }
    }
    // The list's last line, a dangling backslash dropped, ends the last
    // entry where it is not ended yet, and continues to the new one.
    std::string end = lines[last];
    if (EndsContinued(end))
        end.pop_back();
    size_t kept = end.find_last_not_of(" \t\r");
    end.resize(kept == std::string::npos ? 0 : kept + 1);
    bool ended = value.size() >= 2 && value.compare(value.size() - 2, 2, "\\n") == 0;
    lines[last] = end + (value.empty() ? "\t\\" : ended ? "\\" : " \\n\\");
    lines.insert(lines.begin() + (long)last + 1, entryLine);
    *edited = JoinedLines(lines, true);
    *number = (int)entries.size() + 1;
    return ENTRY_ADDED;
}
