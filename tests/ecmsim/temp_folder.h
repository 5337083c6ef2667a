// A private folder under /tmp, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace ecmsim::testing {

class TempFolder {
public:
    TempFolder()
    {
        char name[] = "/tmp/ecmsim-test-XXXXXX";
        if (::mkdtemp(name))
            path_ = name;
    }
    ~TempFolder()
    {
        if (!path_.empty())
            std::filesystem::remove_all(path_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace ecmsim::testing
