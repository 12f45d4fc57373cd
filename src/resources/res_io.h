#pragma once
// File access shared by the archive and string-table readers and writers:
// exact positioned reads on an open descriptor, and an output file staged
// under a temporary name so that a failed write never leaves a partial file.

#include <string>
#include <string_view>

namespace Case_ins {
class resolver;
}

namespace Res_io {

// Reads exactly len bytes at off into buf; fails with "read %d of %d bytes
// from [%s]" (bytes read, bytes wanted, name) when the file ends first, and
// with the system's error when the read fails.
void pread_exact(int fd, char* buf, std::size_t len, long long off, const std::string& name);

// The size of an open file; the system's error when its status cannot be read.
long long fd_size(int fd, const std::string& name);

// The bytes of a whole file as they were when it was opened, for as long as
// the object lives, mapped rather than copied: a large table is parsed
// straight from the page cache, without a buffer of its size to fill. The
// mapping is leased: before any process (this one included) opens the file to
// write it or shortens it, the bytes are copied into memory of our own at the
// same address, so views into them stay valid and unchanged. Files that
// cannot be mapped or leased (pipes, special files, a file open for writing,
// one of another owner, a file system without leases) are read instead. Should
// a mapped file lose bytes all the same (the system takes a lease back after
// its break time, which only a process stopped all that while allows), a read
// of them ends the run at once with the line
// "\nFATAL ERROR: Failure(\"[%s] was changed by another program while in use\")\n"
// and status 1, as a kill would: every game file is written under a
// temporary name and renamed into place, so none is left half-written, and an
// install's journal puts an interrupted component back on the next run.
// Objects may be made and dropped on any thread. Defined in mapped_file.cpp.
class mapped_file {
public:
    // The system's error (naming the file) when it cannot be opened or read.
    explicit mapped_file(const std::string& path);
    ~mapped_file();
    mapped_file(const mapped_file&) = delete;
    mapped_file& operator=(const mapped_file&) = delete;
    std::string_view bytes() const { return view_; }
    // Whether the bytes are mapped rather than read.
    bool mapped() const { return map_ != nullptr; }
    // Whether path names this very file and no process has opened it to
    // write or shortened it since it was mapped (its lease is still held),
    // so that its bytes are what reading it again would give.
    bool is_unchanged_file_at(const std::string& path) const;
    // Maps in at once the pages of bytes [off, off + len) that a caller is
    // about to read all of: one call rather than a fault every few pages.
    void prefetch(std::size_t off, std::size_t len) const;

private:
    void* map_ = nullptr;
    std::size_t map_size_ = 0;
    int fd_ = -1;    // holds the lease
    int slot_ = -1;  // in the signal handlers' table
    std::string message_;
    std::string copy_;
    std::string_view view_;
};

// An output file written under a temporary name in the target's folder and
// renamed over the target by commit(). Destroyed uncommitted, it removes the
// temporary. A new file gets the process's default permissions; a replaced
// one keeps its mode.
class staged_file {
public:
    staged_file() = default;
    ~staged_file();
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;

    // False, with errno set, when the temporary cannot be created.
    bool open(Case_ins::resolver& paths, const std::string& path);
    // The system's error (naming the target) when a write fails.
    void write(std::string_view bytes);
    // Bytes written so far.
    long long size() const { return size_; }
    void commit();
    // Removes the temporary now.
    void discard();

private:
    void write_raw(const char* data, std::size_t len);
    void flush();
    int fd_ = -1;
    std::string path_;
    std::string tmp_;
    std::string buf_;
    long long size_ = 0;
};

}  // namespace Res_io
