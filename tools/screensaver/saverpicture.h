// The screensaver's picture: the one the user chose in its settings,
// placed in their application-data folder, else the qev.pcx beside
// the screensaver.
#ifndef QEV_SAVERPICTURE_H
#define QEV_SAVERPICTURE_H

#include <cstdint>
#include <string>

// The file dialog's list of pictures, as Windows wants it.
extern const wchar_t SAVER_PICTURE_FILTER[];

// Fills entries 0..count-1 from the chosen picture, or from the default
// one when none is chosen or the chosen one cannot be read. False, with
// *problem saying why, when neither can.
bool ReadSaverPicture(unsigned count, uint32_t *entries, std::string *problem);

// Fills entries 0..count-1 from the PCX at path (UTF-8), one the demo
// shows as it is. False, with *problem saying why, when it cannot.
bool ReadPictureFile(const std::string &path, unsigned count, uint32_t *entries,
                     std::string *problem);

// What the settings window names as the picture shown.
std::string SaverPictureName(void);

// Places the picture at path (UTF-8) as the launcher does and keeps it
// as the one shown. False, with *problem for the user, when it is refused;
// the picture shown until then stays.
bool ChooseSaverPicture(const std::string &path, std::string *problem);

// Goes back to the default picture.
bool ForgetSaverPicture(std::string *problem);

#endif
