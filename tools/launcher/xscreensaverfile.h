// The user's XScreenSaver settings file, ~/.xscreensaver, as XScreenSaver
// reads it: a setting's value, and the hack's entry added to its
// programs list, every other line kept as it is.
#ifndef QEV_XSCREENSAVERFILE_H
#define QEV_XSCREENSAVERFILE_H

#include <string>

// The most of the file that is read; XScreenSaver's own is some 30 KB.
const long SETTINGS_FILE_MAX_BYTES = 1L << 20;

// Where the file is: $HOME/.xscreensaver, else in the user's home folder.
std::string SettingsFilePath(void);

// Reads the file whole. Returns 1; 0 when there is none; -1 with *why set
// when it cannot be read or is larger than SETTINGS_FILE_MAX_BYTES.
int ReadSettingsFile(const std::string &path, std::string *text, std::string *why);

// The value of the setting name ("imageDirectory"), its continued lines
// joined and the spaces around it dropped; empty when it is not set.
std::string SettingValue(const std::string &text, const char *name);

// Whether a setting's value says yes, as XScreenSaver reads a boolean.
bool SettingIsTrue(const std::string &value);

// What AddHackEntry did.
enum { ENTRY_ADDED, ENTRY_THERE };

// The text with command added as the last entry of its programs list (a
// list begun where there is none), every other line kept. *number is the
// entry's place in the list, from 1, as xscreensaver-command -select counts.
// A list that holds a hack named qev-demo already is kept: ENTRY_THERE,
// with *number its place.
int AddHackEntry(const std::string &text, const std::string &command, std::string *edited,
                 int *number);

#endif
