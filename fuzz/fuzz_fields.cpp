// The field readers and writers on arbitrary buffers and offsets: every access
// either succeeds inside the buffer or throws Invalid_argument, and what is
// written reads back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/failure.h"
#include "foundation/fields.h"

namespace {

// Offsets near the buffer most of the time, anything now and then.
long long offset(FuzzedDataProvider& in, std::size_t size) {
    // One flag chooses between any 64-bit value and a value close to the buffer. For 10 bytes the
    // near range is -4 to 14, which covers both edges for fields up to four bytes wide.
    if (in.ConsumeBool()) {
        return in.ConsumeIntegral<long long>();
    }
    return in.ConsumeIntegralInRange<long long>(-4, static_cast<long long>(size) + 4);
}

// Names the failed condition's line before stopping.
void require(bool ok, int line) {
    // Aborting instead of throwing keeps a failed check from being caught by the handlers around
    // the calls under test.
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
// A macro, because __LINE__ must expand where the check is written, not inside require.
#define check(ok) require((ok), __LINE__)

// Runs f and demands that its outcome agree with in_range: finishing is right only for a range
// inside the buffer, throwing Invalid_argument only for one outside. The expected answer is worked
// out before f runs, and any other exception escapes and ends the run.
template <class F>
void guarded(std::size_t size, long long off, long long len, F&& f) {
    bool inside = Util::in_range(size, off, len);
    try {
        f();
        check(inside);
    } catch (const Util::Invalid_argument&) {
        check(!inside);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::string buf = in.ConsumeRandomLengthString(512);
    const std::size_t n = buf.size();
    // Each round draws at least the flag in offset, so the input runs out and the loop ends.
    while (in.remaining_bytes() > 0) {
        long long off = offset(in, n);
        switch (in.ConsumeIntegralInRange(0, 9)) {
            case 0:
                guarded(n, off, 4, [&] { Util::int_of_str_off(buf, off); });
                break;
            case 1:
                guarded(n, off, 2, [&] { check(Util::short_of_str_off(buf, off) <= 65535); });
                break;
            case 2:
                guarded(n, off, 1, [&] { check(Util::byte_of_str_off(buf, off) <= 255); });
                break;
            case 3: {
                // The length comes from the same helper as the offset, so it too can be negative,
                // huge or just past the end. The string may be shorter than asked, but not longer.
                long long len = offset(in, n);
                try {
                    std::string s = Util::get_string_of_size(buf, off, len);
                    check(Util::in_range(n, off, len) && s.size() <= std::size_t(len));
                } catch (const Util::Invalid_argument&) {
                    check(!Util::in_range(n, off, len));
                }
                break;
            }
            case 4: {
                std::int32_t v = in.ConsumeIntegral<std::int32_t>();
                guarded(n, off, 4, [&] {
                    Util::write_int32(buf, off, v);
                    check(Util::int32_of_str_off(buf, off) == v);
                });
                break;
            }
            case 5: {
                long long v = in.ConsumeIntegral<long long>();
                // Any 64-bit value may be passed, and only its low 16 bits are expected back:
                // 65537 reads as 1, and -1 as 65535.
                guarded(n, off, 2, [&] {
                    Util::write_short(buf, off, v);
                    check(Util::short_of_str_off(buf, off) == int(std::uint16_t(v)));
                });
                break;
            }
            case 6: {
                // Negative values are expected back with 256 added: -1 reads as 255, and -256 as
                // 0.
                long long v = in.ConsumeIntegralInRange<long long>(-256, 255);
                guarded(n, off, 1, [&] {
                    Util::write_byte(buf, off, v);
                    check(Util::byte_of_str_off(buf, off) == (v < 0 ? v + 256 : v));
                });
                break;
            }
            case 7: {
                // Names run up to 12 characters, past the 8-byte field, so what is read back need
                // only be a prefix of the name.
                std::string name = in.ConsumeRandomLengthString(12);
                guarded(n, off, 8, [&] {
                    Util::write_resref(buf, off, name);
                    std::string back = Util::get_string_of_size(buf, off, 8);
                    check(back.size() <= 8 && name.compare(0, back.size(), back) == 0);
                });
                break;
            }
            case 8: {
                // A cursor reading a random walk of fields, from any start.
                std::size_t start = static_cast<std::size_t>(off);
                try {
                    // A negative offset has become a very large start by now, so the constructor
                    // stands inside the try, where its refusal is caught.
                    Util::byte_reader r(buf, start);
                    while (in.remaining_bytes() > 0 && in.ConsumeBool()) {
                        switch (in.ConsumeIntegralInRange(0, 5)) {
                            case 0:
                                r.u8();
                                break;
                            case 1:
                                r.u16();
                                break;
                            case 2:
                                r.u32();
                                break;
                            case 3:
                                r.text(in.ConsumeIntegralInRange<std::size_t>(0, 16));
                                break;
                            case 4:
                                // The count may be any size_t, so adding it to the position could
                                // wrap; the check on pos below would notice a cursor left outside
                                // the buffer.
                                r.skip(in.ConsumeIntegral<std::size_t>());
                                break;
                            default:
                                r.seek(in.ConsumeIntegralInRange<std::size_t>(0, n + 2));
                                break;
                        }
                        // Equality is allowed, since a cursor that has read everything rests at
                        // the end.
                        check(r.pos() <= n);
                    }
                } catch (const Util::Invalid_argument&) {
                }
                break;
            }
            default: {
                auto [base, ext] = Util::split(buf);
                check(base.size() + ext.size() <= n);
                break;
            }
        }
        // The writers must overwrite in place. Every range test above relies on n still being the
        // buffer's length.
        check(buf.size() == n);
    }
    return 0;
}
