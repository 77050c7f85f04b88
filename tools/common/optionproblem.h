// What getopt_long could not take, said as the user wrote it: its own
// messages name the program from argv[0], which a command's own options
// (qev_heightmap convert ...) do not have, and a short option inside a
// word leaves argv[optind - 1] pointing before that word.
#ifndef QEV_OPTIONPROBLEM_H
#define QEV_OPTIONPROBLEM_H

#include <string>

// c: getopt_long's answer, '?' or ':' (its option string starts with ':'),
// right after it gave it.
std::string OptionProblem(int c, char *const *argv);

#endif
