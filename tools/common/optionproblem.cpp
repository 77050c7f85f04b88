// getopt_long's refusals said as the user wrote them (see optionproblem.h).
#include "optionproblem.h"

#include <getopt.h>

// optopt is the letter of a short option, the value of a long one that
// was refused, and 0 for a long option that does not exist; a long option's
// word is the one getopt has just passed.
std::string OptionProblem(int c, char *const *argv)
{
    bool shortOption = optopt > 0 && optopt < 256;
    if (shortOption && c == ':')
        return std::string("option requires a value -- '") + (char)optopt + "'";
    if (shortOption)
        return std::string("invalid option -- '") + (char)optopt + "'";
    std::string word = argv[optind - 1];
    if (c == ':')
        return "option '" + word + "' needs a value";
    if (optopt != 0)
        return "option '" + word.substr(0, word.find('=')) + "' takes no value";
    return "unrecognized option '" + word + "'";
}
