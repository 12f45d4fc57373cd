/*
 * Inflates zlib data in two ways: one block held in memory to a size known beforehand, and a whole
 * archive streamed from one file to another through fixed buffers. Both run the same wrapper
 * around a zlib stream, which ends the stream on every way out. Their own failures are thrown as
 * Error with a formatted text, while running out of memory stays std::bad_alloc. In the streaming
 * case the result is committed only after the stream has ended and the input has been closed.
 */
#include "resources/cbif.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/res_io.h"

namespace Cbif {

namespace {

// Deflate cannot expand data by more than this factor, so a block announcing
// more is refused before its buffer is allocated.
constexpr std::size_t max_ratio = 1032;
constexpr std::size_t piece = 16384;

// Declared apart from its definition because GCC does not accept the format attribute on a
// definition. The attribute has the compiler check the arguments against the format string.
[[noreturn]] void fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = Util::vsprintf(fmt, ap);
    va_end(ap);
    throw Error(std::move(text));
}

// Closes on scope exit unless release has handed the descriptor back. That lets the caller close
// it itself and look at the result, and the -1 left behind keeps the destructor from closing it
// again.
class fd_guard {
public:
    explicit fd_guard(int fd) : fd_(fd) {}
    ~fd_guard() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Reads up to len bytes, retrying short reads; the count read, or -1.
ssize_t read_some(int fd, char* buf, std::size_t len) {
    std::size_t done = 0;
    while (done < len) {
        ssize_t n = ::read(fd, buf + done, len - done);
        // A signal arriving before any data was read is not a failure, so the same read is tried
        // again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        // End of file returns what was read so far, possibly 0. Callers therefore compare the
        // count with what they need instead of testing for -1 alone.
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

std::uint32_t read_u32(int fd, const std::string& path) {
    char b[4];
    if (read_some(fd, b, 4) != 4) {
        fail("Failed to read %d bytes from file %.256s", 4, path.c_str());
    }
    // The cast keeps lengths of 2 GiB and more from turning negative.
    return static_cast<std::uint32_t>(Util::int_of_str(std::string_view(b, 4)));
}

class inflater {
public:
    inflater() {
        // Zeroed allocator fields make zlib use its own allocation functions, and inflateInit
        // reads them, so this must come first.
        std::memset(&z_, 0, sizeof z_);
        int ret = inflateInit(&z_);
        if (ret != Z_OK) {
            raise(ret);
        }
    }
    ~inflater() { inflateEnd(&z_); }
    inflater(const inflater&) = delete;
    inflater& operator=(const inflater&) = delete;
    z_stream& z() { return z_; }

    // Turns a zlib code into an exception and never returns. It is static so that the constructor
    // and code without an instance can both use it.
    [[noreturn]] static void raise(int ret) {
        switch (ret) {
            case Z_MEM_ERROR:
                throw std::bad_alloc();
            case Z_VERSION_ERROR:
                fail("zlib version mismatch!");
            case Z_STREAM_ERROR:
                fail("invalid compression level");
            default:
                fail("invalid or incomplete deflate data");
        }
    }

private:
    z_stream z_;
};

}  // namespace

std::string uncompress_block(std::string_view input, std::size_t off, std::size_t cl,
                             std::size_t ul) {
    Util::check_range(input.size(), static_cast<long long>(off), static_cast<long long>(cl));
    // Dividing ul avoids the overflow that multiplying cl could cause. For cl = 100 the limit is
    // ul / 1032 <= 101, so 105263 passes and 105264 is refused.
    if (ul / max_ratio > cl + 1) {
        fail("wrong uncompressed size");
    }
    // The output grows with what the data really holds rather than with the
    // size announced beside it.
    std::string out;
    // With cl = 1000 and ul = 1000000 this reserves 32384 bytes; the string grows further only as
    // inflated data arrives.
    out.reserve(std::min(ul, cl * 16 + piece));
    inflater inf;
    z_stream& z = inf.z();
    // The cast is needed because zlib declares next_in without const by default; inflate only
    // reads through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + off));
    z.avail_in = static_cast<uInt>(cl);
    char buf[piece];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = piece;
        int ret = inflate(&z, Z_NO_FLUSH);
        if (ret == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        std::size_t have = piece - z.avail_out;
        // The subtraction cannot wrap: this same test has kept out.size() at or below ul on each
        // earlier round.
        if (have > ul - out.size()) {
            fail("uncompress");
        }
        out.append(buf, have);
        if (ret == Z_STREAM_END) {
            break;
        }
        // Corrupt data, or input that ends before the stream does.
        if (ret != Z_OK || (z.avail_in == 0 && have == 0)) {
            fail("uncompress");
        }
    }
    if (out.size() != ul) {
        fail("wrong uncompressed size");
    }
    return out;
}

long long cbf2bif(Case_ins::resolver& paths, const std::string& cbf_path,
                  const std::string& out_path) {
    std::string in_name = Util::slashes(cbf_path);
    std::string out_name = Util::slashes(out_path);
    int in_fd = ::open(in_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (in_fd < 0) {
        fail("failure opening file: %.256s", cbf_path.c_str());
    }
    fd_guard in(in_fd);
    Res_io::staged_file out;
    if (!out.open(paths, out_name)) {
        fail("failure opening file: %.256s", out_path.c_str());
    }

    char sig[8];
    if (read_some(in_fd, sig, 8) != 8) {
        fail("Failed to read %d bytes from file %.256s", 8, cbf_path.c_str());
    }
    if (std::string_view(sig, 8) != "BIF V1.0") {
        fail("incorrect CBF header for file %.256s", cbf_path.c_str());
    }
    std::uint32_t name_len = read_u32(in_fd, cbf_path);
    if (name_len == 0 || name_len > 128) {
        fail("corrupt CBF file %.256s", cbf_path.c_str());
    }
    // Seeking past the end of a file succeeds, so a file cut off inside the name is noticed by the
    // next read_u32, which gets fewer than 4 bytes.
    if (::lseek(in_fd, static_cast<off_t>(name_len), SEEK_CUR) < 0) {
        fail("failure seeking %d bytes into file %.256s", static_cast<int>(name_len),
             cbf_path.c_str());
    }
    std::uint32_t uncompressed = read_u32(in_fd, cbf_path);
    read_u32(in_fd, cbf_path);  // the compressed length: the stream ends by itself

    inflater inf;
    z_stream& z = inf.z();
    char in_buf[piece];
    char out_buf[piece];
    int ret = Z_OK;
    do {
        ssize_t n = read_some(in_fd, in_buf, piece);
        if (n < 0) {
            fail("%s", std::strerror(errno));
        }
        // Input that runs out while the outer loop still waits for the stream's end means a
        // truncated file.
        if (n == 0) {
            fail("invalid or incomplete deflate data");
        }
        z.avail_in = static_cast<uInt>(n);
        z.next_in = reinterpret_cast<Bytef*>(in_buf);
        do {
            z.avail_out = piece;
            z.next_out = reinterpret_cast<Bytef*>(out_buf);
            ret = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR is deliberately absent from this list. When the output exactly fills the
            // buffer and nothing is pending, the next call returns it with no output; have is then
            // 0, the inner loop ends, and more input is read.
            if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR ||
                ret == Z_STREAM_ERROR) {
                inflater::raise(ret == Z_NEED_DICT ? Z_DATA_ERROR : ret);
            }
            std::size_t have = piece - z.avail_out;
            try {
                out.write(std::string_view(out_buf, have));
            } catch (const Util::Sys_error&) {
                fail("%s", std::strerror(errno));
            }
        } while (z.avail_out == 0 && ret != Z_STREAM_END);
    } while (ret != Z_STREAM_END);

    // Releasing first leaves this as the sole close of the descriptor, with its result checked
    // before the output is committed.
    if (::close(in.release()) != 0) {
        fail("failure closing file %.256s", cbf_path.c_str());
    }
    try {
        out.commit();
    } catch (const Util::Sys_error&) {
        fail("failure closing file %.256s", out_path.c_str());
    }
    return static_cast<long long>(uncompressed);
}

}  // namespace Cbif
