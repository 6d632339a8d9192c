#pragma once
// Helpers of the command-line tests: a run in-process with its streams
// captured, a table of command lines that must be refused, an output that fills up, the working folder for a
// while, and what a failed save leaves behind.
#include "app/cli/Cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace velt::testing {

struct CliResult {
    int code;
    std::string out, err;
};

inline CliResult RunCli(const cli::Args& args)
{
    std::ostringstream out, err;
    const int code = cli::Run(args, out, err);
    return {code, out.str(), err.str()};
}

// A command line that must be refused: its exit code and a part of its message.
struct RefusedRun {
    const char* what;
    cli::Args args;
    int code;
    std::string errPart;
};

// Runs each case: the code and the message part as given, and nothing on the output.
inline void ExpectRefused(const std::vector<RefusedRun>& cases)
{
    for (const RefusedRun& c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// An output that takes `room` bytes and then refuses the rest, as a full
// disk or a closed pipe does; counts what it was offered.
class FullOutput final : public std::streambuf {
  public:
    explicit FullOutput(std::size_t room) : room_(room) {}
    std::size_t offered = 0;

  protected:
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        offered += static_cast<std::size_t>(n);
        const auto k =
            static_cast<std::streamsize>(std::min<std::size_t>(room_, static_cast<std::size_t>(n)));
        room_ -= static_cast<std::size_t>(k);
        return k;
    }
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

  private:
    std::size_t room_;
};

// The working folder changed for the length of a test.
class InFolder {
  public:
    explicit InFolder(const std::filesystem::path& dir) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~InFolder() { std::filesystem::current_path(old_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::filesystem::path old_;
};

// The names in a folder that start with a dot: what a failed save would
// leave behind as its temporary file.
inline std::vector<std::string> DotFiles(const std::filesystem::path& dir)
{
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().front() == '.')
            found.push_back(e.path().filename().string());
    return found;
}

} // namespace velt::testing
