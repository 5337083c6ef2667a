#pragma once
// Points the serial library's port map at a folder of the test's own for the
// life of the object.

#include <cstdlib>
#include <optional>
#include <string>

class ConfigHome {
public:
    explicit ConfigHome(const std::string &folder)
    {
        if (const char *old = std::getenv("XDG_CONFIG_HOME"))
            old_ = old;
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ConfigHome()
    {
        if (old_)
            ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    ConfigHome(const ConfigHome &) = delete;
    ConfigHome &operator=(const ConfigHome &) = delete;

private:
    std::optional<std::string> old_;
};
