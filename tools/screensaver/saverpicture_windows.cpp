// Where the screensaver keeps the picture the user chose: a folder of its
// own in their application data, holding the placed qev.pcx (the picture's
// own bytes when the demo shows it as it is, else converted) and the name
// it came from.
#include "saverpicture.h"

#include <windows.h>

#include <shlobj.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "demopicture.h"
#include "greyimage.h"
#include "heightmap/pcx.h"
#include "inputfile.h"
#include "outfile.h"
#include "placepicture.h"
#include "render/render.h"
#include "widetext.h"
#include "windowspath.h"

// Labels and patterns alternate, each ended by a null. The last written \0 and the literal's own
// terminator together make the double null that ends the list.
const wchar_t SAVER_PICTURE_FILTER[] =
    L"Pictures\0*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.pgm;*.pcx;*.webp\0All files\0*.*\0";

static const char *PICTURE = "qev.pcx";
static const char *SOURCE_NAME = "picture-name.txt";
static const wchar_t *FOLDER = L"\\qev-demo";

// The screensaver's folder in the user's application data, made when
// missing; empty when there is none.
static std::string ChoiceFolder(void)
{
    wchar_t base[MAX_PATH];
    if (SHGetFolderPathW(NULL, CSIDL_APPDATA | CSIDL_FLAG_CREATE, NULL, 0, base) != S_OK)
        return "";
    std::wstring folder = std::wstring(base) + FOLDER;
    // From the second call on the folder normally exists, so that error counts as success.
    if (!CreateDirectoryW(folder.c_str(), NULL) && GetLastError() != ERROR_ALREADY_EXISTS)
        return "";
    return WideToUtf8(folder.c_str());
}

static FILE *OpenRead(const std::string &path)
{
    std::wstring wide;
    // Paths are UTF-8 throughout, so they are widened for _wfopen. NULL means either that the
    // conversion or that the opening failed.
    return Utf8ToWide(path.c_str(), &wide) ? _wfopen(wide.c_str(), L"rb") : NULL;
}

bool ReadPictureFile(const std::string &path, unsigned count, uint32_t *entries,
                     std::string *problem)
{
    FILE *file = OpenRead(path);
    if (!file) {
        *problem = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    long dataEnd = 0;
    // DemoPictureProblem is given no count, so the size of entries is checked before it may fill
    // them. An empty why means success.
    std::string why = count == (unsigned)(FRAME_WIDTH * FRAME_HEIGHT)
                          ? DemoPictureProblem(file, entries, &dataEnd)
                          : "it is not of the frame's size";
    std::fclose(file);
    if (!why.empty())
        *problem = "cannot show " + path + ": " + why;
    return why.empty();
}

static bool Exists(const std::string &path)
{
    std::wstring wide;
    return Utf8ToWide(path.c_str(), &wide) &&
           GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ReadSaverPicture(unsigned count, uint32_t *entries, std::string *problem)
{
    std::string chosen = ChoiceFolder();
    if (!chosen.empty() && Exists(chosen + "\\" + PICTURE) &&
        ReadPictureFile(chosen + "\\" + PICTURE, count, entries, problem))
        return true;
    return ReadPictureFile(ProgramFolder() + "\\" + PICTURE, count, entries, problem);
}

std::string SaverPictureName(void)
{
    std::string folder = ChoiceFolder();
    // The name counts only while the picture is there: a name file left behind alone still reports
    // the default picture.
    FILE *file = folder.empty() || !Exists(folder + "\\" + PICTURE)
                     ? NULL
                     : OpenRead(folder + "\\" + SOURCE_NAME);
    if (!file)
        return "the default picture";
    char name[4096];
    // One byte is kept free for the terminator, so a longer name is cut at 4095 bytes.
    size_t n = std::fread(name, 1, sizeof name - 1, file);
    std::fclose(file);
    name[n] = '\0';
    return n ? std::string(name) : "a picture you chose";
}

// The name the picture came from, beside it, whole or not at all.
static bool WriteName(const std::string &folder, const std::string &name)
{
    OutputFile out;
    if (!OpenOutputFile((folder + "\\" + SOURCE_NAME).c_str(), &out))
        return false;
    bool written = std::fwrite(name.data(), 1, name.size(), out.file) == name.size();
    // FinishOutputFile stands first so that it runs after a failed write too, and is told of it;
    // the second operand keeps the result false in that case.
    return FinishOutputFile(&out, written) && written;
}

// The picture at from into the demo's picture at to, whole or not at all,
// as the launcher places one: its bytes when the demo shows it as it is,
// else converted with the conversion's defaults.
static bool PlaceSaverPicture(const std::string &from, const std::string &to, std::string *problem)
{
    std::string why;
    FILE *file = OpenInputFile(from.c_str(), &why);
    if (!file) {
        *problem = "cannot read " + from + ": " + why;
        return false;
    }
    ConvertOptions options;
    DefaultConvertOptions(&options);
    char said[WHY_SIZE];
    OutputFile out;
    int placed = PLACE_UNWRITTEN;
    errno = 0;
    if (OpenOutputFile(to.c_str(), &out))
        placed = PlaceDemoPicture(file, &options, false, out.file, said);
    else
        Refuse(said, "%s", std::strerror(errno ? errno : EIO));
    std::fclose(file);
    if (placed == PLACE_REFUSED)
        *problem = "cannot convert " + from + ": " + said;
    else if (placed == PLACE_UNREAD)
        *problem = "cannot read " + from + ": " + said;
    else if (placed == PLACE_UNWRITTEN)
        *problem = "cannot keep the picture in " + to + ": " + said;
    errno = 0;
    if (out.file && !FinishOutputFile(&out, placed == PLACED) && placed == PLACED) {
        *problem = "cannot keep the picture in " + to + ": " + std::strerror(errno ? errno : EIO);
        return false;
    }
    return placed == PLACED;
}

bool ChooseSaverPicture(const std::string &path, std::string *problem)
{
    std::string folder = ChoiceFolder();
    if (folder.empty()) {
        *problem = "there is no application-data folder to keep the picture in";
        return false;
    }
    // A refusal returns before the name is touched, so the earlier name stays with the earlier
    // picture.
    if (!PlaceSaverPicture(path, folder + "\\" + PICTURE, problem))
        return false;
    size_t slash = path.find_last_of("\\/");
    // Only the last part of the path is kept: "C:\pics\a.png" gives "a.png". The picture is
    // already in place, so failing to write its name does not fail the choice.
    WriteName(folder, slash == std::string::npos ? path : path.substr(slash + 1));
    return true;
}

bool ForgetSaverPicture(std::string *problem)
{
    std::string folder = ChoiceFolder();
    std::wstring picture, name;
    // Without a folder no chosen picture can be found, so the default is in force already and this
    // is success.
    if (folder.empty() || !Utf8ToWide((folder + "\\" + PICTURE).c_str(), &picture) ||
        !Utf8ToWide((folder + "\\" + SOURCE_NAME).c_str(), &name))
        return true;
    // The name goes first and its result is ignored. If the picture then cannot be removed,
    // SaverPictureName finds it without a name and says "a picture you chose".
    DeleteFileW(name.c_str());
    // A picture that was not there is no failure, so forgetting twice succeeds both times.
    if (!DeleteFileW(picture.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        *problem = "cannot remove the chosen picture from " + folder;
        return false;
    }
    return true;
}
