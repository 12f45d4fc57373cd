#pragma once
// Test fixtures written at test time by the Python fixture writer: a script of
// the test folder writes its files into a fresh temporary folder, once per
// test process, and the folder is removed when the process ends. This is the
// one way unit tests get files from the fixture writer (none are made at build
// time), so a test's files always come from the writer as it is now.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace Pyfix {

class folder {
public:
    explicit folder(const std::string& script) {
        std::string templ = (std::filesystem::temp_directory_path() / "quenkfix-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = templ;
        std::string cmd = std::string("\"") + QUENK_PYTHON + "\" \"" + QUENK_TEST_DATA + "/" +
                          script + "\" \"" + path_ + "\"";
        if (std::system(cmd.c_str()) != 0) {
            throw std::runtime_error("fixture script failed: " + cmd);
        }
    }
    ~folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    folder(const folder&) = delete;
    folder& operator=(const folder&) = delete;

    const std::string& path() const { return path_; }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ + "/" + name, std::ios::binary);
        if (!in) {
            throw std::runtime_error("missing fixture " + name);
        }
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

// The folder a script writes, made on first use.
inline const folder& of(const std::string& script) {
    static std::map<std::string, folder> made;
    auto it = made.find(script);
    if (it == made.end()) {
        it = made.try_emplace(script, script).first;
    }
    return it->second;
}

}  // namespace Pyfix
