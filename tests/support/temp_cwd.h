#pragma once
// Runs a test in a fresh temporary folder: the folder is made and entered on
// construction, left and removed on destruction. It carries a path resolver of
// its own for the test's file calls and game, made in the folder and gone with
// it, since its indexes hold "." as it was.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "foundation/case_ins.h"

namespace Support {

class temp_cwd {
public:
    temp_cwd() {
        old_ = std::filesystem::current_path();
        std::string templ = (std::filesystem::temp_directory_path() / "quenk-cwd-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = templ;
        std::filesystem::current_path(path_);
    }
    ~temp_cwd() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    temp_cwd(const temp_cwd&) = delete;
    temp_cwd& operator=(const temp_cwd&) = delete;

    const std::filesystem::path& path() const { return path_; }

    Case_ins::resolver paths;

private:
    std::filesystem::path old_;
    std::filesystem::path path_;
};

}  // namespace Support
