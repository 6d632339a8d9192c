#include "app/core/PathSettler.h"

#include <utility>

namespace velt {

PathSettler::PathSettler(ISettleTimer& timer, std::function<void()> read)
    : timer_(timer), read_(std::move(read))
{
}

void PathSettler::edited()
{
    pending_ = true;
    timer_.start(kSettleMs);
}

void PathSettler::timeout()
{
    if (pending_)
        read();
}

void PathSettler::finished()
{
    if (pending_)
        read();
}

void PathSettler::readNow()
{
    read();
}

void PathSettler::read()
{
    // Cleared first: the read may show an error box, whose own event loop
    // could otherwise deliver the timer or a focus change and read again.
    pending_ = false;
    timer_.stop();
    read_();
}

} // namespace velt
