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
class capture {
public:
    capture() {
        screen_ = ::open_memstream(&screen_buf_, &screen_len_);
        log_ = ::open_memstream(&log_buf_, &log_len_);
        Util::set_screen(screen_);
        Util::st().log_channel = log_;
    }
    ~capture() {
        Util::set_screen(nullptr);
        Util::st().log_channel = nullptr;
        std::fclose(screen_);
        std::fclose(log_);
        std::free(screen_buf_);
        std::free(log_buf_);
    }
    std::string screen() {
        std::fflush(screen_);
        return std::string(screen_buf_, screen_len_);
    }
    std::string log() {
        std::fflush(log_);
        return std::string(log_buf_, log_len_);
    }

private:
    std::FILE* screen_;
    std::FILE* log_;
    char* screen_buf_ = nullptr;
    char* log_buf_ = nullptr;
    std::size_t screen_len_ = 0;
    std::size_t log_len_ = 0;
};

// Runs in a folder and comes back.
class in_folder {
public:
    explicit in_folder(const std::string& folder) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
        Case_ins::forget();
    }
    ~in_folder() {
        std::filesystem::current_path(old_);
        Case_ins::forget();
    }

private:
    std::filesystem::path old_;
};

}  // namespace quenk_test
