// The fast path for loops that skip rows on a Timestamp's stored bytes
// (StoredTimestampKey, TimestampKeyOfMs): the keys must order like the
// instants, and the key made from an instant must be the one a table holding
// it stores.
#include "db/Paradox.h"
#include "db/writer/ParadoxWriter.h"
#include "support/DaySerial.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velt::db {
namespace {

using velt::testing::TempFolder;

TEST(StoredTimestampKey, OrdersLikeTheInstantsAndMatchesTheKeyOfTheirMilliseconds)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Days since 30 December 1899, in no order; NULL (std::monostate) too.
    const std::vector<WriterValue> values = {
        WriterValue(45351.5),    // 2024-02-29 12:00
        WriterValue(),           // NULL
        WriterValue(-700000.0),  // before Paradox day 0: negative milliseconds
        WriterValue(0.0),        // the serial origin
        WriterValue(-693594.0),  // Paradox day 0: zero milliseconds, stored, not NULL
        WriterValue(2958465.75), // 9999-12-31 18:00
        WriterValue(-kInf),      //
        WriterValue(0.25),       //
        WriterValue(kInf),       //
        WriterValue(-693593.5),  // noon of 0001-01-01
        WriterValue(45351.0),    //
    };
    TempFolder dir;
    {
        ParadoxWriter w(dir / "T.DB", {{"At", FieldType::Timestamp}, {"No", FieldType::Long}});
        for (std::size_t i = 0; i < values.size(); ++i)
            w.addRow({values[i], WriterValue(static_cast<std::int64_t>(i))});
    }
    const Table t = Table::open(dir / "T.DB");
    struct Seen {
        std::uint64_t key;
        bool null;
        std::size_t no;
    };
    std::vector<Seen> seen;
    t.scan([&](const Row& r) {
        seen.push_back(
            {StoredTimestampKey(r.raw(0).data()), r.isNull(0), static_cast<std::size_t>(r.integer(1))});
    });
    ASSERT_EQ(seen.size(), values.size());

    for (const Seen& s : seen) {
        if (s.null)
            continue;
        // What the writer stores: milliseconds since the start of Paradox day 0.
        const double days = std::get<double>(values[s.no]);
        const double ms = std::round((days + kParadoxDayOfSerialZero) * kMsPerDay);
        EXPECT_EQ(TimestampKeyOfMs(ms), s.key) << "row " << s.no << ", " << days << " days";
    }

    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.key < b.key; });
    EXPECT_TRUE(seen.front().null) << "NULL has the lowest key";
    for (std::size_t i = 2; i < seen.size(); ++i)
        EXPECT_LT(std::get<double>(values[seen[i - 1].no]), std::get<double>(values[seen[i].no]))
            << "rows " << seen[i - 1].no << " and " << seen[i].no << " are out of order by key";
}

} // namespace
} // namespace velt::db
