#pragma once
// Independent pieces of work spread over the machine's cores.
#include <functional>
#include <vector>

namespace velt {

// Runs every task once, on up to `threads` threads at a time (the calling
// thread among them; 0 means one per core), and returns when all have
// ended. Tasks must not share what they write. When tasks throw, the
// exception of the first of them in the list is rethrown after all have
// ended, whichever thread met it and whenever: a run fails the same way
// however the tasks were scheduled.
void RunTasks(const std::vector<std::function<void()>>& tasks, unsigned threads = 0);

} // namespace velt
