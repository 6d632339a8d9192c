#pragma once
// What the logic tells the user while it works: message boxes and the
// progress window. The Qt window implements them, the command line writes
// them to its error stream, and tests record them.
//
// Texts are UTF-8.
#include <string>

namespace velt {

// Modal message boxes with a single OK button.
class IMessages {
  public:
    virtual ~IMessages() = default;
    virtual void warning(const std::string& utf8) = 0;
    virtual void error(const std::string& utf8) = 0;
    // An informational note (used once, after importing an old association table).
    virtual void information(const std::string& utf8) { warning(utf8); }
};

// The progress window's single operation. An empty text keeps the message
// line; a negative percent hides the bar; an empty text with percent <= 0
// closes the window.
class IProgress {
  public:
    virtual ~IProgress() = default;
    virtual void Show_Progress(const std::string& utf8Text, double Percent) = 0;
};

// Headless stand-in: no window, nothing shown.
class NullProgress final : public IProgress {
  public:
    void Show_Progress(const std::string&, double) override {}
};

} // namespace velt
