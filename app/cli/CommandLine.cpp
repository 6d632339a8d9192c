#include "app/cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <stdexcept>

namespace velt::cli {

CommandLine::CommandLine(std::initializer_list<std::string_view> valued,
                         std::initializer_list<std::string_view> flags)
    : app_(std::make_unique<CLI::App>())
{
    // No help option, and strays are collected rather than refused: the
    // command decides what to say about them.
    app_->set_help_flag();
    app_->allow_extras();
    addValued(valued);
    addFlags(flags);
}

void CommandLine::addValued(std::initializer_list<std::string_view> valued)
{
    for (const std::string_view name : valued) {
        CLI::Option* opt = app_->add_option(std::string(name))
                               ->expected(1)
                               ->allow_extra_args(false)
                               ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        valued_.emplace_back(std::string(name), opt);
    }
}

void CommandLine::addFlags(std::initializer_list<std::string_view> flags)
{
    for (const std::string_view name : flags) {
        bool& set = flags_[std::string(name)];
        app_->add_flag(std::string(name), set);
    }
}

CommandLine::~CommandLine() = default;

void CommandLine::parse(const Args& args)
{
    // "--name=" gives an empty value: the parser would take the word after
    // it instead. The words are walked as the parser takes them: a valued
    // option written alone takes the next word as its value, whatever it is.
    const auto isValued = [&](std::string_view name) {
        return std::any_of(valued_.begin(), valued_.end(), [&](const auto& v) { return v.first == name; });
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        const auto eq = word.find('=');
        if (eq == std::string::npos) {
            if (isValued(word))
                ++i;
            continue;
        }
        const std::string name = word.substr(0, eq);
        if (eq + 1 == word.size() && isValued(name) && i + 1 < args.size())
            throw ArgError{ArgError::EmptyValue, name};
    }
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app_->parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // A valued option takes the next word whatever it looks like, so a
        // value can only be missing at the very end ("--folder" or
        // "--folder=").
        const std::string last = args.empty() ? std::string() : args.back().substr(0, args.back().find('='));
        const bool valued =
            std::any_of(valued_.begin(), valued_.end(), [&](const auto& v) { return v.first == last; });
        throw valued ? ArgError{ArgError::NoValue, last} : ArgError{ArgError::Invalid, e.what()};
    } catch (const CLI::ParseError& e) {
        throw ArgError{ArgError::Invalid, e.what()};
    }
    const std::vector<std::string> strays = app_->remaining();
    if (!strays.empty())
        throw ArgError{ArgError::Unknown, strays.front()};
    for (const auto& [name, opt] : valued_) {
        const auto& given = opt->results();
        if (std::find(given.begin(), given.end(), std::string()) != given.end())
            throw ArgError{ArgError::EmptyValue, name};
    }
}

const std::vector<std::string>& CommandLine::values(std::string_view name) const
{
    for (const auto& [n, opt] : valued_)
        if (n == name)
            return opt->results();
    throw std::logic_error("no such option: " + std::string(name));
}

std::string CommandLine::last(std::string_view name) const
{
    const auto& given = values(name);
    return given.empty() ? std::string() : given.back();
}

bool CommandLine::flag(std::string_view name) const
{
    const auto it = flags_.find(name);
    if (it == flags_.end())
        throw std::logic_error("no such flag: " + std::string(name));
    return it->second;
}

} // namespace velt::cli
