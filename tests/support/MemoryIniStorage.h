#pragma once
// The initialization-file store's files in a map instead of on disk: the
// store reads and changes them exactly as it does on disk, minus the system
// calls (for tests and the fuzzer).

#include "IniFile.h"

#include <map>
#include <string>

class MemoryIniStorage : public IIniStorage {
public:
    TRead Read(const std::string &path, std::string &text) const override
    {
        auto it = Files.find(path);
        if (it == Files.end()) {
            text.clear();
            return TRead::Missing;
        }
        text = it->second;
        return TRead::Ok;
    }

    bool Change(const std::string &path, const TChange &change) override
    {
        auto it = Files.find(path);
        const bool exists = it != Files.end();
        std::string out;
        if (change(exists ? std::string_view(it->second) : std::string_view(), exists, out))
            Files[path] = std::move(out);
        return true;
    }

    // The files by path ("/" separators, as the store names them).
    std::map<std::string, std::string> Files;
};
