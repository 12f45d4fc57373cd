/*
 * Builds the exceptions that carry a kind and its values, and turns exceptions into text for
 * messages. Error composes its printable form once, at construction, and printable hands it back
 * later. rethrow_unless_failure and printable_current inspect the exception being handled by
 * rethrowing it, so both must be called from inside a catch block.
 */
#include "foundation/failure.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "foundation/util.h"

namespace Util {

namespace {

// A kind with the values "a" and 3 prints as Kind("a", 3); without values the kind stands alone,
// with no parentheses.
std::string make_printable(const std::string& kind, const std::vector<failure_value>& values) {
    std::string out = kind;
    if (values.empty()) {
        return out;
    }
    out += '(';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        const failure_value& v = values[i];
        if (const auto* s = std::get_if<std::string>(&v)) {
            out += '"';
            out += escaped(*s);
            out += '"';
        } else if (const auto* n = std::get_if<long long>(&v)) {
            out += std::to_string(*n);
        } else {
            out += '_';
        }
    }
    out += ')';
    return out;
}

}  // namespace

Error::Error(std::string kind, std::vector<failure_value> values)
    : std::runtime_error(make_printable(kind, values)),
      kind_(std::move(kind)),
      values_(std::move(values)),
      printable_(std::runtime_error::what()) {}

Failure::Failure(std::string text) : Error("Failure", {text}), text_(std::move(text)) {}

void failwith(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vsprintf(fmt, ap);
    va_end(ap);
    throw Failure(std::move(text));
}

// Reads errno here, so call it straight after the failing call, before anything else can change
// it.
void raise_sys_error(const std::string& name) {
    throw Sys_error(name + ": " + std::strerror(errno));
}

std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that bytes above 126 reach the numeric escape as positive numbers. The escape
    // is three decimal digits: byte 233 becomes \233 and a NUL \000.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\b':
                out += "\\b";
                break;
            default:
                if (c >= 32 && c <= 126) {
                    out += char(c);
                } else {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\%03u", unsigned(c));
                    out += buf;
                }
        }
    }
    return out;
}

std::string printable(const std::exception& e) {
    if (const auto* ours = dynamic_cast<const Error*>(&e)) {
        return ours->printable();
    }
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        return "Out_of_memory";
    }
    return e.what();
}

// A normal return means the exception was a failure, or a Control the caller chose not to pass,
// and the caller may carry on. Exit always goes through.
void rethrow_unless_failure(controls c) {
    try {
        throw;
    } catch (const Exit&) {
        throw;
    } catch (const Control&) {
        if (c == controls::pass) {
            throw;
        }
    } catch (...) {
    }
}

std::string printable_current() {
    try {
        throw;
    } catch (const std::exception& e) {
        return printable(e);
    } catch (const Control& c) {
        return c.name();
    } catch (...) {
        return "_";
    }
}

}  // namespace Util
