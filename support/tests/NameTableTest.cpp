#include "support/NameTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velt {
namespace {

// Counting names through the table gives what a map gives, through many
// growths of the table, with names that differ in one byte, are empty or
// hold zero bytes, in the order the names first came.
TEST(NameTable, CountsLikeAMapThroughGrowthInFirstSeenOrder)
{
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i)
        names.push_back("Performer " + std::to_string(i % 1700));
    names.push_back("");
    names.push_back(std::string("a\0b", 3));
    names.push_back(std::string("a\0c", 3));
    names.push_back("\xC0\xE1\xE2"); // Windows-1251 bytes
    names.push_back("Performer 1");

    NameTable<long> table;
    std::map<std::string, long> expected;
    std::vector<std::string> firstSeen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto [value, added] = table.insert(names[i]);
        EXPECT_EQ(added, expected.count(names[i]) == 0) << names[i];
        if (added)
            firstSeen.push_back(names[i]);
        *value += static_cast<long>(i);
        expected[names[i]] += static_cast<long>(i);
    }
    ASSERT_EQ(table.size(), expected.size());
    ASSERT_EQ(table.entries().size(), firstSeen.size());
    for (std::size_t k = 0; k < firstSeen.size(); ++k) {
        EXPECT_EQ(table.entries()[k].first, firstSeen[k]);
        EXPECT_EQ(table.entries()[k].second, expected[firstSeen[k]]) << firstSeen[k];
    }
}

// The size hint only spares growths: a small hint still takes many names,
// and a large one holds few.
TEST(NameTable, TheHintIsOnlyAHint)
{
    for (const std::size_t hint : {std::size_t{0}, std::size_t{3}, std::size_t{100000}}) {
        NameTable<int> table(hint);
        std::vector<std::string> names;
        for (int i = 0; i < 300; ++i)
            names.push_back(std::to_string(i));
        for (const auto& n : names)
            *table.insert(n).first = std::stoi(n);
        for (const auto& n : names) {
            const auto [value, added] = table.insert(n);
            EXPECT_FALSE(added);
            EXPECT_EQ(*value, std::stoi(n));
        }
        EXPECT_EQ(table.size(), 300u);
    }
}

} // namespace
} // namespace velt
