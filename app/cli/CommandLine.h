#pragma once
// A sub-command's options, read by CLI11. Every option is a long one that
// either takes exactly one value each time it is given (the value may start
// with a dash: "--output -x.xlsx" names a file) or none (a flag); there are
// no positional arguments. The sub-commands say what is wrong in their own
// words, so a mistake comes back as an ArgError, not as CLI11's text.
#include "app/cli/Cli.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace velt::cli {

struct ArgError {
    enum Kind {
        Unknown,    // `arg` is not an option of this command (a stray word, "--" included)
        NoValue,    // the option `arg` ends the command line without its value
        EmptyValue, // the option `arg` was given an empty text
        Invalid,    // anything else; `arg` holds CLI11's own description
    };
    Kind kind;
    std::string arg;
};

class CommandLine {
  public:
    CommandLine(std::initializer_list<std::string_view> valued,
                std::initializer_list<std::string_view> flags);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // More options, before parse: for the option groups commands share.
    void addValued(std::initializer_list<std::string_view> valued);
    void addFlags(std::initializer_list<std::string_view> flags);

    // Reads `args` (without the sub-command's name). Throws ArgError for an
    // option at the end without its value, then for the first word that is
    // not an option, then for an empty value: an empty text would quietly
    // stand for a default file or for none.
    void parse(const Args& args);

    // The values given to a valued option, in order (none when not given);
    // where one value is meant, the last one counts.
    const std::vector<std::string>& values(std::string_view name) const;
    // The value that counts, or an empty text when the option was not given.
    std::string last(std::string_view name) const;
    bool flag(std::string_view name) const;

  private:
    std::unique_ptr<CLI::App> app_;
    std::vector<std::pair<std::string, CLI::Option*>> valued_;
    std::map<std::string, bool, std::less<>> flags_;
};

} // namespace velt::cli
