#pragma once
// The folder box reads the scheduler's tables once its text has settled,
// not at every keystroke: a folder typed letter by letter passes through
// partial paths whose tables (or their absence) mean nothing, and reading
// each one would show an error box in the middle of a word. The text is
// read when it has stopped changing for kSettleMs, when the user presses
// Enter or leaves the box, and at once after the folder picker.
#include <functional>

namespace velt {

// A single-shot timer: start() (again) counts `ms` from now and then calls
// the settler's timeout(); stop() cancels it.
class ISettleTimer {
  public:
    virtual ~ISettleTimer() = default;
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
};

class PathSettler {
  public:
    // How long the text must stay unchanged before it is read, milliseconds.
    static constexpr int kSettleMs = 400;

    // `read`: reads the folder box's present text (the folder change).
    PathSettler(ISettleTimer& timer, std::function<void()> read);

    // The user changed the text: read once it has settled.
    void edited();
    // The timer ran out: read the text when an edit is still waiting.
    void timeout();
    // Leaving the box: read the text now when an edit is waiting.
    void finished();
    // Enter or a folder taken from the picker: read the text now, changed
    // or not (the user asks for it).
    void readNow();

    // An edit has not been read yet.
    bool pending() const { return pending_; }

  private:
    void read();

    ISettleTimer& timer_;
    std::function<void()> read_;
    bool pending_ = false;
};

} // namespace velt
