// Writing one seed file for a fuzzer's corpus, shared by the seed makers.
#ifndef QEV_CORPUSFILE_H
#define QEV_CORPUSFILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Writes bytes to path; on failure says so, naming the maker, and returns false.
inline bool WriteCorpusFile(const char *maker, const std::string &path,
                            const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok)
        std::fprintf(stderr, "%s: cannot write %s\n", maker, path.c_str());
    return ok;
}

#endif
