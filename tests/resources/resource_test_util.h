#pragma once
// Helpers of the resource tests: fixture paths, scratch folders, and capture
// of what the printers send to the screen and the log.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/util.h"
#include "support/capture.h"
#include "support/pyfix.h"

namespace testing_util {

// A file of the game folder the fixture writer makes for these tests.
inline std::string fixture(const std::string& name) {
    return Pyfix::of("fixtures/make_resources.py").path() + "/" + name;
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

inline unsigned mode_of(const std::string& path) {
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 ? (sb.st_mode & 07777) : 0;
}

inline unsigned default_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The process's peak resident size so far, in megabytes: a reader that
// allocated a size read from a file before checking it shows up here.
inline long peak_rss_mb() {
    struct rusage ru;
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

// A scratch folder removed with everything in it.
class scratch {
public:
    scratch() {
        char tmpl[] = "/tmp/quenk-res-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    ~scratch() { std::filesystem::remove_all(dir_); }
    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::string p = path(name);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        spit(p, bytes);
        return p;
    }
    // Names in the folder (not recursive), sorted.
    std::string listing() const {
        std::string out;
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        for (const auto& n : names) {
            out += n + " ";
        }
        return out;
    }

private:
    std::string dir_;
};

// Runs in a folder for the life of the object, with a path resolver of its
// own there.
class in_folder {
public:
    explicit in_folder(const std::string& dir) {
        char buf[4096];
        old_ = ::getcwd(buf, sizeof buf);
        if (::chdir(dir.c_str()) != 0) {
            std::abort();
        }
    }
    ~in_folder() {
        if (::chdir(old_.c_str()) != 0) {
            std::abort();
        }
    }

    Case_ins::resolver paths;

private:
    std::string old_;
};

// Collects what the printers write to the screen and to the log.
using capture = Capture::screen_and_log;

}  // namespace testing_util
