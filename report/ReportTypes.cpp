#include "report/ReportTypes.h"

namespace velt {

namespace {

// Used when the front end hands over no message or progress sink.
class SilentMessages final : public IMessages {
  public:
    void warning(const std::string&) override {}
    void error(const std::string&) override {}
};

} // namespace

IMessages& MessagesOf(const ReportInputs& in)
{
    static SilentMessages silent;
    return in.messages ? *in.messages : silent;
}

IProgress& ProgressOf(const ReportInputs& in)
{
    static NullProgress none;
    return in.progress ? *in.progress : none;
}

} // namespace velt
