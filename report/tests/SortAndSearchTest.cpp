// FindSongID over the catalogue in key order, and Sort_Result's heap sort.
#include "report/ReportRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace velt {
namespace {

TSongArray SongsWithIds(const std::vector<std::int32_t>& ids)
{
    TSongArray songs;
    for (auto id : ids) {
        TSongRecord r;
        r.SongID = id;
        songs.push_back(r);
    }
    return songs;
}

TSongRecord Song(std::string artist, std::string title, std::int32_t id = 0)
{
    TSongRecord r;
    r.Artist = artist;
    r.Title = title;
    r.SongID = id;
    return r;
}

struct FindCase {
    std::vector<std::int32_t> keys;
    std::int32_t id;
    std::int32_t expected;
};

TEST(FindSongID, AnswersPositionOrMinusOne)
{
    const std::vector<FindCase> cases = {
        {{}, 5, -1}, // empty catalogue
        {{7}, 7, 0}, // single song
        {{7}, 6, -1},
        {{7}, 8, -1},
        {{2, 4, 6, 8, 10}, 1, -1},  // below the first key
        {{2, 4, 6, 8, 10}, 11, -1}, // above the last key
        {{2, 4, 6, 8, 10}, 2, 0},   // first key
        {{2, 4, 6, 8, 10}, 10, 4},  // last key
        {{2, 4, 6, 8, 10}, 6, 2},
        {{2, 4, 6, 8, 10}, 4, 1},
        {{2, 4, 6, 8, 10}, 8, 3},
        {{2, 4, 6, 8, 10}, 5, -1}, // gap in the middle
        {{2, 4, 6, 8, 10}, 9, -1}, // gap next to the last key
        {{2, 4, 6, 8, 10}, 3, -1}, // gap next to the first key
        {{1, 2}, 2, 1},
        {{1, 3}, 2, -1},
        {{-5, 0, 3}, 0, 1},
        {{INT32_MIN, 0, INT32_MAX}, INT32_MAX, 2},
        {{INT32_MIN, 0, INT32_MAX}, INT32_MIN, 0},
        {{INT32_MIN, 0, INT32_MAX}, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id) + " among " + std::to_string(c.keys.size()) + " keys");
        EXPECT_EQ(FindSongID(SongsWithIds(c.keys), c.id), c.expected);
    }
}

TEST(FindSongID, FindsEveryKeyAndNoGapInALargeCatalogue)
{
    std::vector<std::int32_t> keys;
    for (std::int32_t i = 0; i < 1000; ++i)
        keys.push_back(3 * i + 1);
    const TSongArray songs = SongsWithIds(keys);
    for (std::int32_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(FindSongID(songs, 3 * i + 1), i);
        ASSERT_EQ(FindSongID(songs, 3 * i + 2), -1);
        ASSERT_EQ(FindSongID(songs, 3 * i + 3), -1);
    }
}

TEST(FindSongID, DuplicateKeyAnswersTheLastPositionFirst)
{
    EXPECT_EQ(FindSongID(SongsWithIds({1, 5, 5}), 5), 2);
    EXPECT_EQ(FindSongID(SongsWithIds({5, 5, 9}), 5), 0);
    const std::int32_t pos = FindSongID(SongsWithIds({1, 4, 4, 4, 9}), 4);
    EXPECT_TRUE(pos >= 1 && pos <= 3);
}

// Artist and title of every record, in array order.
std::vector<std::string> Keys(const TSongArray& songs)
{
    std::vector<std::string> out;
    for (const auto& s : songs)
        out.push_back(s.Artist.str() + "|" + s.Title.str());
    return out;
}

TEST(Sort_Result, EmptyAndSingleArrayUnchanged)
{
    TSongArray none;
    Sort_Result(none);
    EXPECT_TRUE(none.empty());

    TSongArray one{Song("B", "x", 9)};
    Sort_Result(one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].SongID, 9);
}

TEST(Sort_Result, MatchesStableSortForDistinctKeys)
{
    std::mt19937 rng(20240229);
    // Short texts from a small Windows-1251 alphabet (Latin, digits, Cyrillic
    // with Ё/ё) give many shared prefixes.
    const std::string alphabet = "0Aa\xA8\xB8\xC0\xC1\xDF\xE0\xFF";
    auto word = [&](int maxLen) {
        std::string s;
        const int len = std::uniform_int_distribution<int>(0, maxLen)(rng);
        for (int i = 0; i < len; ++i)
            s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        return s;
    };
    // Later rounds give the performers a shared head of any length up to
    // past the keys' 24-byte prefix, so that records are told apart by any
    // of its bytes, and larger arrays.
    const std::string head = "\xC8\xF1\xEF\xEE\xEB\xED\xE8\xF2\xE5\xEB\xFC 0123456789ABCDEF";
    for (int round = 0; round < 80; ++round) {
        const bool heads = round >= 50;
        const int n = std::uniform_int_distribution<int>(2, heads ? 3000 : 300)(rng);
        const std::size_t shared = std::uniform_int_distribution<std::size_t>(0, 26)(rng);
        TSongArray songs;
        std::set<std::string> seen;
        while (static_cast<int>(songs.size()) < n) {
            std::string artist = word(3);
            if (heads) { // the head, now and then a byte or two shorter, and a tail
                const std::size_t cut =
                    std::min(shared, std::uniform_int_distribution<std::size_t>(0, 2)(rng));
                artist = head.substr(0, shared - cut) + word(4);
            }
            auto s = Song(artist, word(3), static_cast<std::int32_t>(songs.size()));
            const std::string key = s.Artist.str() + '\0' + s.Title.str();
            if (!seen.insert(key).second)
                continue; // distinct keys only: then the order is fully determined
            s.PlayCount = static_cast<std::int32_t>(songs.size()) * 7;
            songs.push_back(s);
        }
        TSongArray expected = songs;
        std::stable_sort(expected.begin(), expected.end(), [](const TSongRecord& a, const TSongRecord& b) {
            const int c = CompareBytes(a.Artist.view(), b.Artist.view());
            return c != 0 ? c < 0 : CompareBytes(a.Title.view(), b.Title.view()) < 0;
        });
        Sort_Result(songs);
        ASSERT_EQ(Keys(songs), Keys(expected)) << "round " << round;
        for (std::size_t i = 0; i < songs.size(); ++i) { // whole records moved together
            ASSERT_EQ(songs[i].SongID, expected[i].SongID);
            ASSERT_EQ(songs[i].PlayCount, expected[i].PlayCount);
        }
    }
}

TEST(Sort_Result, ByteOrderOfWindows1251Names)
{
    // Digits < capital Latin < small Latin < Ё < ё < capital Cyrillic < small
    // Cyrillic; a prefix before the longer name; the title decides within a performer.
    TSongArray songs{
        Song("\xE0\xE1\xE2", "t"),     // "абв"
        Song("\xC0\xC1\xC2", "t"),     // "АБВ"
        Song("\xB8\xEB\xEA\xE0", "t"), // "ёлка"
        Song("\xA8\xEB\xEA\xE0", "t"), // "Ёлка"
        Song("abc", "t"),
        Song("ABC", "t"),
        Song("9 Lives", "t"),
        Song("AB", "t"),
        Song("ABC", "Song B"),
        Song("ABC", "Song A"),
        Song("\xFF", "t"), // "я", the last code
    };
    Sort_Result(songs);
    EXPECT_EQ(Keys(songs), (std::vector<std::string>{"9 Lives|t", "AB|t", "ABC|Song A", "ABC|Song B", "ABC|t",
                                                     "abc|t", "\xA8\xEB\xEA\xE0|t", "\xB8\xEB\xEA\xE0|t",
                                                     "\xC0\xC1\xC2|t", "\xE0\xE1\xE2|t", "\xFF|t"}));
}

TEST(Sort_Result, EqualKeysFollowTheHeapSteps)
{
    // Traced by hand through the steps (heap positions from 1):
    // input ids [1 X|t, 2 A|t, 3 X|t, 4 X|t]
    // build: k=2: parent X vs A, not less -> stay. k=3: X vs X, equal -> no exchange.
    //        k=4: parent pos 2 (A) < X(4) -> swap: [1,4,3,2]; pos 1 (X1) vs X4 equal -> stop.
    // k=3: swap(3,0) -> [2,4,3,1]; sift: c=2<3 and X3 notLess X4 -> c=3;
    //      A2 < X3 -> swap -> [3,4,2,1]; j=3, c=6>3 stop.
    // k=2: swap(2,0) -> [2,4,3,1]; c=2, not < 2; A2 < X4 -> swap -> [4,2,3,1].
    // k=1: swap(1,0) -> [2,4,3,1].
    TSongArray songs{Song("X", "t", 1), Song("A", "t", 2), Song("X", "t", 3), Song("X", "t", 4)};
    Sort_Result(songs);
    std::vector<std::int32_t> ids;
    for (const auto& s : songs)
        ids.push_back(s.SongID);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 4, 3, 1}));
}

TEST(Sort_Result, TwinsEndUpNextToEachOther)
{
    TSongArray songs{Song("B", "x", 1), Song("A", "y", 2), Song("B", "x", 3),
                     Song("A", "a", 4), Song("B", "x", 5), Song("C", "c", 6)};
    Sort_Result(songs);
    EXPECT_EQ(Keys(songs), (std::vector<std::string>{"A|a", "A|y", "B|x", "B|x", "B|x", "C|c"}));
    std::vector<std::int32_t> twins{songs[2].SongID, songs[3].SongID, songs[4].SongID};
    std::sort(twins.begin(), twins.end());
    EXPECT_EQ(twins, (std::vector<std::int32_t>{1, 3, 5}));
}

// The sort decides most comparisons on the first bytes of the performer;
// names that agree there, or end there, or hold a zero byte, must still
// follow the byte order, and equal names the heap steps.
TEST(Sort_Result, LongPerformerNamesSharingTheirFirstBytes)
{
    const std::string head = "\xC8\xF1\xEF\xEE\xEB\xED\xE8\xF2\xE5\xEB\xFC 0123"; // 16 bytes
    const std::vector<std::string> artists = {head + "B",
                                              head,
                                              head + "A",
                                              head.substr(0, 15),
                                              head + "AA",
                                              head + "\xFF",
                                              head + std::string(1, '\0'),
                                              head.substr(0, 15) + std::string(1, '\0') + "Z"};
    TSongArray songs;
    for (std::size_t i = 0; i < artists.size(); ++i)
        songs.push_back(Song(artists[i], "t", static_cast<std::int32_t>(i)));
    TSongArray expected = songs;
    std::stable_sort(expected.begin(), expected.end(), [](const TSongRecord& a, const TSongRecord& b) {
        return CompareBytes(a.Artist.view(), b.Artist.view()) < 0;
    });
    Sort_Result(songs);
    ASSERT_EQ(Keys(songs), Keys(expected));

    // The hand-traced case of EqualKeysFollowTheHeapSteps with long names.
    const std::string X = head + "X", A = head + "A";
    TSongArray twins{Song(X, "t", 1), Song(A, "t", 2), Song(X, "t", 3), Song(X, "t", 4)};
    Sort_Result(twins);
    std::vector<std::int32_t> ids;
    for (const auto& s : twins)
        ids.push_back(s.SongID);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 4, 3, 1}));
}

// The sort as the steps describe it, on whole records: Song_NotLess and
// Swap_Songs by way of a spare record, nothing kept beside the array.
void DesignHeapSort(TSongArray& Songs)
{
    const auto notLess = [&](std::size_t a, std::size_t b) {
        const int c = CompareBytes(Songs[a].Artist.view(), Songs[b].Artist.view());
        if (c != 0)
            return c > 0;
        return CompareBytes(Songs[a].Title.view(), Songs[b].Title.view()) >= 0;
    };
    TSongRecord spare;
    const auto swapSongs = [&](std::size_t a, std::size_t b) {
        spare = Songs[a];
        Songs[a] = Songs[b];
        Songs[b] = spare;
    };
    const std::size_t N = Songs.size();
    if (N < 2)
        return;
    for (std::size_t k = 2; k <= N; ++k) {
        std::size_t j = k;
        while (j != 1) {
            const std::size_t p = j / 2;
            if (notLess(p - 1, j - 1))
                break;
            swapSongs(p - 1, j - 1);
            j = p;
        }
    }
    for (std::size_t k = N - 1; k >= 1; --k) {
        swapSongs(k, 0);
        std::size_t j = 1;
        for (;;) {
            std::size_t c = 2 * j;
            if (c > k)
                break;
            if (c < k && notLess(c, c - 1))
                c = c + 1;
            if (notLess(j - 1, c - 1))
                break;
            swapSongs(c - 1, j - 1);
            j = c;
        }
    }
}

// Every field of every record, in array order, for comparing two sorts
// record for record (the ids tell twins apart).
std::vector<std::string> Records(const TSongArray& songs)
{
    std::vector<std::string> out;
    for (const auto& s : songs)
        out.push_back(std::to_string(s.SongID) + "|" + s.Artist.str() + "|" + s.Title.str() + "|" +
                      s.Composer.str() + "|" + std::to_string(s.PlayCount) + "|" + std::to_string(s.Group) +
                      "|" + std::to_string(s.RunTime));
    return out;
}

// Sort_Result decides on short prefixes of the performer and the title and
// moves the records once at the end; whatever the texts, it must leave the
// very array the steps leave, twins included. The texts are built to meet
// every case of the prefixes: names ending just before, at and after the
// 24th (performer) or 8th (title) byte, names equal over the prefix and
// differing after it, zero bytes inside, and many exact twins.
TEST(Sort_Result, SameArrayAsTheDesignStepsWithHeavyTies)
{
    std::mt19937 rng(1512);
    const std::string alphabet = std::string("0Aa\xA8\xB8\xC0\xFF") + '\0';
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    // A small pool of texts around a prefix length: a shared head of the
    // prefix's length give or take two bytes, then zero to three more bytes.
    const auto pool = [&](std::size_t prefix, std::size_t count) {
        const std::string head = "\xC8\xF1\xEF\xEE\xEB\xED\xE8\xF2\xE5\xEB\xFC 0123456789ABCDEF";
        std::vector<std::string> texts;
        while (texts.size() < count) {
            std::string t = head.substr(0, prefix - 2 + pick(5));
            if (pick(4) == 0 && !t.empty())
                t[pick(t.size())] = alphabet[pick(alphabet.size())];
            for (std::size_t n = pick(4); n > 0; --n)
                t += alphabet[pick(alphabet.size())];
            if (pick(6) == 0)
                t = t.substr(0, pick(3)); // now and then a short text
            texts.push_back(t);
        }
        return texts;
    };
    for (int round = 0; round < 300; ++round) {
        const std::vector<std::string> artists = pool(24, 1 + pick(6));
        const std::vector<std::string> titles = pool(8, 1 + pick(6));
        const std::size_t n = 2 + pick(round < 250 ? 60 : 3000);
        TSongArray songs;
        for (std::size_t i = 0; i < n; ++i) {
            TSongRecord r = Song(artists[pick(artists.size())], titles[pick(titles.size())],
                                 static_cast<std::int32_t>(i + 1));
            r.Composer = "c" + std::to_string(pick(1000));
            r.PlayCount = static_cast<std::int32_t>(pick(50));
            r.Group = static_cast<std::int16_t>(static_cast<int>(pick(3)) - 1);
            r.RunTime = static_cast<double>(pick(600));
            songs.push_back(r);
        }
        TSongArray expected = songs;
        DesignHeapSort(expected);
        Sort_Result(songs);
        ASSERT_EQ(Records(songs), Records(expected)) << "round " << round << ", " << n << " records";
    }
}

// Large arrays, whatever the cycles of the permutation that places their
// records (one through all of them, pairs, a random order, a few): every
// record lands whole where the order puts it.
TEST(Sort_Result, LargeArraysPlacedWhateverTheirCycles)
{
    std::mt19937 rng(4242);
    const auto key = [](std::size_t rank) { // distinct, ascending with rank, of several lengths
        char buf[32];
        std::snprintf(buf, sizeof buf, "P%07zu", rank);
        return std::string(buf) + std::string(rank % 5, '\xE0');
    };
    struct Case {
        const char* what;
        std::size_t n;
        std::function<std::size_t(std::size_t)> rankAt; // the rank of the record at position i
    };
    const std::size_t big = 30011;
    std::vector<std::size_t> shuffled(big);
    std::iota(shuffled.begin(), shuffled.end(), std::size_t{0});
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const Case& c : {
             Case{"one cycle through every record", big, [](std::size_t i) { return (i + 1) % big; }},
             Case{"pairs only, the half falling between two cycles", 20000,
                  [](std::size_t i) { return 20000 - 1 - i; }},
             Case{"a random order", big, [&shuffled](std::size_t i) { return shuffled[i]; }},
             Case{"already in order but a few", 9000, [](std::size_t i) { return i < 6 ? 5 - i : i; }},
         }) {
        SCOPED_TRACE(c.what);
        TSongArray songs;
        for (std::size_t i = 0; i < c.n; ++i) {
            TSongRecord r = Song(key(c.rankAt(i)), "t", static_cast<std::int32_t>(c.rankAt(i)));
            r.Composer = "c" + std::to_string(i);
            r.PlayCount = static_cast<std::int32_t>(c.rankAt(i) * 3);
            r.RunTime = static_cast<double>(c.rankAt(i)) / 4;
            songs.push_back(r);
        }
        TSongArray expected = songs;
        std::sort(expected.begin(), expected.end(),
                  [](const TSongRecord& a, const TSongRecord& b) { return a.SongID < b.SongID; });
        Sort_Result(songs);
        ASSERT_EQ(Records(songs), Records(expected));
    }
}

TEST(Sort_Result, ThreeUnsortedDistinctRecords)
{
    TSongArray songs{Song("C", "1", 1), Song("A", "1", 2), Song("B", "1", 3)};
    Sort_Result(songs);
    EXPECT_EQ(Keys(songs), (std::vector<std::string>{"A|1", "B|1", "C|1"}));
}

} // namespace
} // namespace velt
