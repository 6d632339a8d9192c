#pragma once
// In-memory stand-ins for the message boxes and the progress window, for
// tests without a display. They record what they were told so tests can
// assert on it.
#include "support/Feedback.h"

#include <string>
#include <utility>
#include <vector>

namespace velt::testing {

class FakeMessages final : public IMessages {
  public:
    std::vector<std::string> warnings, errors, infos;
    void warning(const std::string& s) override { warnings.push_back(s); }
    void error(const std::string& s) override { errors.push_back(s); }
    void information(const std::string& s) override { infos.push_back(s); }
};

class RecordingProgress final : public IProgress {
  public:
    std::vector<std::pair<std::string, double>> calls;
    void Show_Progress(const std::string& t, double p) override { calls.emplace_back(t, p); }
};

} // namespace velt::testing
