/*
 * Counts running parses: each parse_scope raises one shared counter while it lives.
 */
#include "foundation/parsing.h"

namespace Parsing {

namespace {

std::size_t running = 0;

}  // namespace

std::size_t depth() {
    return running;
}

parse_scope::parse_scope() {
    ++running;
}
parse_scope::~parse_scope() {
    --running;
}

}  // namespace Parsing
