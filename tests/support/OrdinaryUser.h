#pragma once
// Runs a piece of a test as an ordinary user. File permissions do not bind
// the superuser (as tests run in CI), so a test of a permission-denied file
// does its attempt in a child process that has become user and group 65534.
#ifndef _WIN32
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <functional>
#include <optional>
#include <string>

namespace velt::testing {

// Returns what `body` returned: run here when this process is no superuser,
// else in a child as an ordinary user, its answer passed back through a
// pipe. Nothing when the child could not become that user (the caller skips
// the test; always on Windows). `body` must catch its own exceptions and use no test asserts.
// Folders and files the child needs must be open to other users.
inline std::optional<std::string> AsOrdinaryUser(const std::function<std::string()>& body)
{
#ifdef _WIN32
    // POSIX permission bits and users: nothing to become on Windows.
    (void)body;
    return std::nullopt;
#else
    if (::geteuid() != 0)
        return body();
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        std::string answer;
        try {
            answer = body();
        } catch (...) {
            answer = "the attempt threw an unexpected exception";
        }
        for (std::size_t done = 0; done < answer.size();) {
            const ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
            if (n <= 0)
                ::_exit(1);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0); // no destructors: the parent's temporary folders stay
    }
    ::close(fds[1]);
    std::string answer;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        answer.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return "the child process did not end normally";
    if (WEXITSTATUS(status) == 2)
        return std::nullopt;
    if (WEXITSTATUS(status) != 0)
        return "the child process failed";
    return answer;
#endif
}

} // namespace velt::testing
