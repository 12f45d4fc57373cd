#pragma once
// The program's failures. Every ERROR, WARNING and FATAL line prints a failure's
// printable form: its kind, then its values in parentheses, so Failure("text"),
// Not_found, Invalid_argument("index out of bounds"), Parsing.Parse_error.

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace Util {

// A value carried by a failure: a text, an integer, or anything else (printed as _).
struct opaque {};
using failure_value = std::variant<std::string, long long, opaque>;

class Error : public std::runtime_error {
public:
    explicit Error(std::string kind, std::vector<failure_value> values = {});
    const std::string& kind() const { return kind_; }
    const std::vector<failure_value>& values() const { return values_; }
    // The kind, then "(v1, v2)" when there are values.
    const std::string& printable() const { return printable_; }

private:
    std::string kind_;
    std::vector<failure_value> values_;
    std::string printable_;
};

// A failure raised with a message text: prints as Failure("text").
class Failure : public Error {
public:
    explicit Failure(std::string text);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

class Not_found : public Error {
public:
    Not_found() : Error("Not_found") {}
};

class Invalid_argument : public Error {
public:
    explicit Invalid_argument(std::string text) : Error("Invalid_argument", {std::move(text)}) {}
};

class Sys_error : public Error {
public:
    explicit Sys_error(std::string text) : Error("Sys_error", {std::move(text)}) {}
};

class End_of_file : public Error {
public:
    End_of_file() : Error("End_of_file") {}
};

// Raises Failure with a printf-built text.
[[noreturn]] void failwith(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Sys_error in the form "NAME: strerror" for the current errno.
[[noreturn]] void raise_sys_error(const std::string& name);

// Text with C escapes, as failures print their text values.
std::string escaped(const std::string& text);

// The printable form of any exception: ours print as above, others by what().
std::string printable(const std::exception& e);
// The printable form of the exception being handled (call inside a catch block).
std::string printable_current();

// Base of the exceptions that end a search early; never caught as a failure.
struct Control {
    virtual ~Control() = default;
    virtual const char* name() const = 0;
};

// An immediate exit with the given status, caught in main() so that channels
// flush and temporary files are removed.
struct Exit {
    int status;
};

// What a handler of failures lets through untouched: an immediate exit always,
// and a control signal (a search's answer, a stop) unless the handler takes it
// as it takes a failure.
enum class controls { pass, handled };

// Called first thing in a catch (...) that handles failures: rethrows what is
// not one, so the rest of the block sees failures only.
void rethrow_unless_failure(controls c = controls::pass);

}  // namespace Util

namespace Parsing {

// Rejects an input; printed as Parsing.Parse_error.
class Parse_error : public Util::Error {
public:
    Parse_error() : Util::Error("Parsing.Parse_error") {}
};

}  // namespace Parsing
