#pragma once
// Test helpers: a fresh temporary folder, and capture of the screen and the log.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/case_ins.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "support/capture.h"

namespace quenk_test {

class temp_dir {
public:
    temp_dir() {
        char t[] = "/tmp/quenk-test-XXXXXX";
        path_ = ::mkdtemp(t);
    }
    ~temp_dir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// What the printers send to the screen and to the log while it lives.
using capture = Capture::screen_and_log;

// Runs in a folder and comes back, with a path resolver of its own there.
class in_folder {
public:
    explicit in_folder(const std::string& folder) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~in_folder() { std::filesystem::current_path(old_); }

    Case_ins::resolver paths;

private:
    std::filesystem::path old_;
};

}  // namespace quenk_test
