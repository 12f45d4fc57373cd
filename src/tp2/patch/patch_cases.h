#pragma once
// The overloads of carry_out, one per patch node: each takes the context, the
// contents (owned: change them and return them, or return a new buffer) and the
// node, and returns the new contents. The byte, string-reference and variable
// patches are declared here (defined in patch_bytes.cpp); every other family
// declares its overloads in its own header, included at the end, and defines
// them in its own file. The dispatch in patch.cpp picks the overload of the
// node's type. A node whose overload is missing falls to the deleted template
// below, and a check in patch.cpp stops the build naming the node.

#include <string>

#include "foundation/failure.h"
#include "tp2/patch/patch.h"

namespace Tp {

template <class Node>
std::string carry_out(const patch_context&, std::string, const Node&) = delete;

// Byte writes, string references and variables (patch_bytes.cpp).
std::string carry_out(const patch_context&, std::string, const Pat::WRITE_BYTE&);
std::string carry_out(const patch_context&, std::string, const Pat::WRITE_SHORT&);
std::string carry_out(const patch_context&, std::string, const Pat::WRITE_LONG&);
std::string carry_out(const patch_context&, std::string, const Pat::WRITE_ASCII&);
std::string carry_out(const patch_context&, std::string, const Pat::WRITE_ASCII_TERMINATED&);
std::string carry_out(const patch_context&, std::string, const Pat::WRITE_FILE&);
std::string carry_out(const patch_context&, std::string, const Pat::APPEND_FILE&);
std::string carry_out(const patch_context&, std::string, const Pat::INSERT_BYTES&);
std::string carry_out(const patch_context&, std::string, const Pat::DELETE_BYTES&);
std::string carry_out(const patch_context&, std::string, const Pat::SAY&);
std::string carry_out(const patch_context&, std::string, const Pat::SAY_EVALUATED&);
std::string carry_out(const patch_context&, std::string, const Pat::SET&);
std::string carry_out(const patch_context&, std::string, const Pat::SPRINT&);
std::string carry_out(const patch_context&, std::string, const Pat::SNPRINT&);
std::string carry_out(const patch_context&, std::string, const Pat::TEXT_SPRINT&);
std::string carry_out(const patch_context&, std::string, const Pat::SPACES&);
std::string carry_out(const patch_context&, std::string, const Pat::QUOTE&);
std::string carry_out(const patch_context&, std::string, const Pat::TO_LOWER&);
std::string carry_out(const patch_context&, std::string, const Pat::TO_UPPER&);
std::string carry_out(const patch_context&, std::string, const Pat::SET_IDS_SYMBOL_OF_INT&);
std::string carry_out(const patch_context&, std::string, const Pat::DESCRIBE_ITEM&);

// Done by the READ pass, or nothing at all: the contents come back unchanged.
inline std::string unchanged(std::string contents) {
    return contents;
}
inline std::string carry_out(const patch_context&, std::string c, const Pat::READ_BYTE&) {
    return unchanged(std::move(c));
}
inline std::string carry_out(const patch_context&, std::string c, const Pat::READ_SBYTE&) {
    return unchanged(std::move(c));
}
inline std::string carry_out(const patch_context&, std::string c, const Pat::READ_SHORT&) {
    return unchanged(std::move(c));
}
inline std::string carry_out(const patch_context&, std::string c, const Pat::READ_SSHORT&) {
    return unchanged(std::move(c));
}
inline std::string carry_out(const patch_context&, std::string c, const Pat::READ_LONG&) {
    return unchanged(std::move(c));
}
inline std::string carry_out(const patch_context&, std::string c, const Pat::READ_ASCII&) {
    return unchanged(std::move(c));
}
inline std::string carry_out(const patch_context&, std::string c, const Pat::READ_STRREF&) {
    return unchanged(std::move(c));
}
inline std::string carry_out(const patch_context&, std::string c, const Pat::GET_STRREF&) {
    return unchanged(std::move(c));
}
inline std::string carry_out(const patch_context&, std::string c, const Pat::READ_2DA_ENTRY&) {
    return unchanged(std::move(c));
}
inline std::string carry_out(const patch_context&, std::string c, const Pat::COUNT_2DA_ROWS&) {
    return unchanged(std::move(c));
}
inline std::string carry_out(const patch_context&, std::string c, const Pat::COUNT_2DA_COLS&) {
    return unchanged(std::move(c));
}
inline std::string carry_out(const patch_context&, std::string c,
                             const Pat::COUNT_REGEXP_INSTANCES&) {
    return unchanged(std::move(c));
}
// The names are not looked at.
inline std::string carry_out(const patch_context&, std::string c, const Pat::REMOVE_CRE_ITEM&) {
    return unchanged(std::move(c));
}
inline std::string carry_out(const patch_context&, std::string c, const Pat::REMOVE_STORE_ITEM&) {
    return unchanged(std::move(c));
}

}  // namespace Tp

// The families defined in their own files.
#include "tp2/patch/patch_2da.h"
#include "tp2/patch/patch_cre.h"
#include "tp2/patch/patch_flow.h"
#include "tp2/patch/patch_store.h"
#include "tp2/patch/patch_text.h"
