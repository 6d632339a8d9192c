#pragma once
// Saving a file safely: the bytes go into a temporary file beside the
// target, which is flushed to the disk and then renamed over it, so that a
// failed save (a full disk, a file-size limit, an error of the writer) never
// leaves a half-written file, the old file stays as it was, and the
// temporary file is always removed. Every file the program writes goes
// through here; the system calls are in one unit per platform
// (SafeSavePosix.cpp).
//
// Permissions: a new file gets those the process's umask leaves of 0666, as
// any program creating a file gives it; a replaced file keeps its own.
#include "support/Error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace velt {

// A file cannot be saved: path() is the file as the caller named it, the
// message names it and the cause.
class SaveError : public Error {
  public:
    using Error::Error;
};

enum class Existing {
    Refuse,  // anything already at the name (even a link that leads nowhere) is refused and kept
    Replace, // a regular file is replaced, or the regular file a symbolic link leads to
    // As Replace, and only a file this user may write (a file made read-only
    // is left as it is).
    ReplaceWritable,
};

class SafeSave {
  public:
    // Opens the temporary file. When replacing, the target is checked
    // first (ReplaceTarget).
    SafeSave(const std::filesystem::path& path, Existing existing);
    // Removes the temporary file when the save was not committed.
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Appends bytes to the file.
    void write(std::string_view bytes);
    // Writes bytes over bytes written before, from offset on (a header
    // whose sizes are known once what follows it is written); the end of
    // the file stays where it was.
    void writeAt(std::uint64_t offset, std::string_view bytes);
    // Flushes the file to the disk and puts it in place; the save is done.
    void commit();

  private:
    struct Native;
    std::unique_ptr<Native> native_;
};

// The whole file in one call.
void SaveFile(const std::filesystem::path& path, std::string_view bytes, Existing existing);

// Makes an empty file at `path` that only this user may read, when nothing
// at all is there (not even a link that leads nowhere). False when the name
// is taken; throws std::system_error when the file cannot be made for
// another reason. The name is taken by making the file, so that no one can
// slip a link under it between a look and the save.
bool CreateNewPrivateFile(const std::filesystem::path& path);

// The file a save that replaces replaces: path itself when nothing
// is there yet or it is a regular file, else the regular file a symbolic
// link at path leads to. Anything else (a folder, a device, a FIFO, a
// socket, a link that leads nowhere or to such a thing) is refused with
// SaveError naming what it is; it is never touched.
std::filesystem::path ReplaceTarget(const std::filesystem::path& path);

} // namespace velt
