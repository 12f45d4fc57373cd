#pragma once
// The two routines around zlib that the archive layer needs: inflating one
// block of a block-compressed archive, and converting a CBF archive (one zlib
// stream holding a plain archive) into a plain archive file.
//
// Concretely, a CBF file is, little-endian:
//    0    8  signature "BIF V1.0"
//    8    4  length L of the name that follows (1 to 128)
//   12    L  name (skipped)
//   12+L  4  uncompressed length
//   16+L  4  compressed length (unused: the stream is read to its end)
//   20+L     one zlib stream whose content is a plain archive

#include <string>
#include <string_view>

#include "foundation/failure.h"

namespace Case_ins {
class resolver;
}

namespace Cbif {

// Raised by the decompression and conversion routines; prints as
// Cbif.Error("text").
class Error : public Util::Error {
public:
    explicit Error(std::string text) : Util::Error("Cbif.Error", {text}), text_(std::move(text)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Inflates the cl bytes of input at off to exactly ul bytes: "uncompress" when
// the data is corrupt or inflates to more, "wrong uncompressed size" when to
// fewer.
std::string uncompress_block(std::string_view input, std::size_t off, std::size_t cl,
                             std::size_t ul);

// Converts the CBF at cbf_path into a plain archive at out_path and returns
// the uncompressed length the CBF records. The output is written under a
// temporary name and renamed only once complete, so a failed conversion never
// leaves a partial archive at out_path.
long long cbf2bif(Case_ins::resolver& paths, const std::string& cbf_path,
                  const std::string& out_path);

}  // namespace Cbif
