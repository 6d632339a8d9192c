// The folder box's settling: the tables are read once the text has stopped
// changing, on Enter, on leaving the box or after the picker, and once only.
#include "app/core/PathSettler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt {
namespace {

// A timer on a fake clock: advance() fires it when its time has come.
class FakeTimer final : public ISettleTimer {
  public:
    void start(int ms) override { due_ = now_ + ms; }
    void stop() override { due_ = -1; }
    void advance(int ms, PathSettler& settler)
    {
        now_ += ms;
        if (due_ >= 0 && now_ >= due_) {
            due_ = -1;
            settler.timeout();
        }
    }
    bool running() const { return due_ >= 0; }

  private:
    long now_ = 0;
    long due_ = -1;
};

struct Fixture {
    FakeTimer timer;
    std::string text;
    std::vector<std::string> reads;
    PathSettler settler{timer, [this] { reads.push_back(text); }};

    void type(const std::string& s, int msBetweenKeys)
    {
        for (char c : s) {
            text += c;
            settler.edited();
            timer.advance(msBetweenKeys, settler);
        }
    }
};

TEST(PathSettler, TypingReadsOnceTheTextHasSettled)
{
    Fixture f;
    f.type("/srv/sched", 150); // keys faster than the settling time
    EXPECT_TRUE(f.reads.empty());
    EXPECT_TRUE(f.settler.pending());
    f.timer.advance(PathSettler::kSettleMs - 150 - 1, f.settler);
    EXPECT_TRUE(f.reads.empty()); // one millisecond short
    f.timer.advance(1, f.settler);
    EXPECT_EQ(f.reads, std::vector<std::string>{"/srv/sched"});
    EXPECT_FALSE(f.settler.pending());
    // Nothing more comes of the same text: not the timer, not leaving the box.
    f.timer.advance(10 * PathSettler::kSettleMs, f.settler);
    f.settler.finished();
    EXPECT_EQ(f.reads.size(), 1u);

    // A pause longer than the settling time in the middle of a word reads
    // the partial path; typing on reads again once it settles.
    Fixture g;
    g.type("/sr", 10);
    g.timer.advance(PathSettler::kSettleMs, g.settler);
    g.type("v", 10);
    g.timer.advance(PathSettler::kSettleMs, g.settler);
    EXPECT_EQ(g.reads, (std::vector<std::string>{"/sr", "/srv"}));
}

TEST(PathSettler, EnterLeavingAndThePickerReadAtOnce)
{
    struct Case {
        const char* what;
        void (*end)(PathSettler&);
        std::size_t readsAfterSecondEnd; // the same action again, nothing typed
    };
    const Case cases[] = {
        {"leaving the box", [](PathSettler& s) { s.finished(); }, 1},
        {"Enter or the picker", [](PathSettler& s) { s.readNow(); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.type("/data", 50);
        c.end(f.settler);
        EXPECT_EQ(f.reads, std::vector<std::string>{"/data"});
        EXPECT_FALSE(f.timer.running()); // the timer does not read it again
        f.timer.advance(10 * PathSettler::kSettleMs, f.settler);
        EXPECT_EQ(f.reads.size(), 1u);
        c.end(f.settler);
        EXPECT_EQ(f.reads.size(), c.readsAfterSecondEnd);
    }
    // Leaving the box without typing reads nothing.
    Fixture f;
    f.settler.finished();
    EXPECT_TRUE(f.reads.empty());
}

// A read that shows an error box runs an event loop of its own, in which the
// timer or the loss of focus may come: the edit is not read a second time.
TEST(PathSettler, AReadInsideTheReadDoesNotRepeatIt)
{
    FakeTimer timer;
    std::vector<std::string> reads;
    PathSettler* self = nullptr;
    PathSettler settler(timer, [&] {
        reads.push_back("read");
        self->finished();
        self->timeout();
    });
    self = &settler;
    settler.edited();
    timer.advance(PathSettler::kSettleMs, settler);
    EXPECT_EQ(reads.size(), 1u);
}

} // namespace
} // namespace velt
