#include "report/ReportOrder.h"

#include "report/ReportTypes.h"
#include "support/Error.h"
#include "support/Text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace velt {

namespace {

// A record's place in the sort: its position in the array and the first
// bytes of its performer and title, zero-padded, as big-endian numbers, with
// their lengths. Where two prefixes differ they order the records as the
// texts do: the first differing byte is either a byte of both texts, or the
// end of one text (a zero pad) against a byte of the other, which then is
// longer and begins with the shorter one. Where they agree and one text ends
// within its prefix, the lengths decide (the shorter is the beginning of the
// longer, equal lengths are equal texts). Only texts that agree over the
// whole prefix and go on past it are compared in the records.
struct SortKey {
    std::uint64_t artist[3] = {}; // Artist bytes 0-7, 8-15 and 16-23
    std::uint64_t title = 0;      // Title bytes 0-7
    std::uint32_t index = 0;      // the record's position in the array
    std::uint8_t artistLen = 0, titleLen = 0;
};

constexpr std::size_t kArtistPrefix = 24, kTitlePrefix = 8;

std::uint64_t Be64(const unsigned char* p) noexcept
{
    return static_cast<std::uint64_t>(p[0]) << 56 | static_cast<std::uint64_t>(p[1]) << 48 |
           static_cast<std::uint64_t>(p[2]) << 40 | static_cast<std::uint64_t>(p[3]) << 32 |
           static_cast<std::uint64_t>(p[4]) << 24 | static_cast<std::uint64_t>(p[5]) << 16 |
           static_cast<std::uint64_t>(p[6]) << 8 | p[7];
}

SortKey SortKeyOf(const TSongRecord& r, std::uint32_t index)
{
    SortKey k;
    unsigned char bytes[kArtistPrefix + kTitlePrefix] = {};
    const std::string_view artist = r.Artist.view(), title = r.Title.view();
    std::memcpy(bytes, artist.data(), std::min(artist.size(), kArtistPrefix));
    std::memcpy(bytes + kArtistPrefix, title.data(), std::min(title.size(), kTitlePrefix));
    for (std::size_t w = 0; w < 3; ++w)
        k.artist[w] = Be64(bytes + 8 * w);
    k.title = Be64(bytes + kArtistPrefix);
    k.index = index;
    k.artistLen = static_cast<std::uint8_t>(artist.size());
    k.titleLen = static_cast<std::uint8_t>(title.size());
    return k;
}

// NotLess below, once the first 24 bytes of the performers agree.
[[gnu::noinline]] bool NotLessPastArtistPrefix(const SortKey& a, const SortKey& b, const TSongArray& Songs)
{
    if (a.artistLen <= kArtistPrefix || b.artistLen <= kArtistPrefix) {
        if (a.artistLen != b.artistLen)
            return a.artistLen > b.artistLen;
    } else {
        const int c = CompareBytes(Songs[a.index].Artist.view(), Songs[b.index].Artist.view());
        if (c != 0)
            return c > 0;
    }
    // Equal performers: the title decides.
    if (a.title != b.title)
        return a.title > b.title;
    if (a.titleLen <= kTitlePrefix || b.titleLen <= kTitlePrefix)
        return a.titleLen >= b.titleLen;
    return CompareBytes(Songs[a.index].Title.view(), Songs[b.index].Title.view()) >= 0;
}

// Song_NotLess of the records behind two keys: the record a does not sort
// before the record b (Artist, then Title, byte by byte as unsigned
// Windows-1251 codes; a text that is the beginning of another sorts first).
inline bool NotLess(const SortKey& a, const SortKey& b, const TSongArray& Songs)
{
    for (std::size_t w = 0; w < 3; ++w)
        if (a.artist[w] != b.artist[w])
            return a.artist[w] > b.artist[w];
    return NotLessPastArtistPrefix(a, b, Songs);
}

// The heap sort of the steps over an array of small keys: each key holds
// the rank of its record's performer and title among all of them (equal
// texts, equal ranks) above the record's position. A parent and child are
// compared on their ranks, which answers as Song_NotLess answers for the
// records, so the exchanges, and the order the twins end in, are the steps'
// own. Keys are moved instead of records; sift moves hold the moving key
// aside and write it once where it stops, which the exchanges of the steps
// come to.
void HeapSortRanked(std::vector<std::uint64_t>& keys)
{
    const std::size_t N = keys.size();
    const auto notLess = [](std::uint64_t a, std::uint64_t b) { return (a >> 32) >= (b >> 32); };
    std::uint64_t spare = 0;
    // Build the heap (positions count from 1), sifting each new element up:
    // while its parent sorts before it, Swap_Songs(p - 1, j - 1).
    for (std::size_t k = 2; k <= N; ++k) {
        std::size_t j = k;
        if (notLess(keys[j / 2 - 1], keys[j - 1]))
            continue;
        spare = keys[k - 1];
        while (j != 1) {
            const std::size_t p = j / 2;
            if (notLess(keys[p - 1], spare))
                break;
            keys[j - 1] = keys[p - 1];
            j = p;
        }
        keys[j - 1] = spare;
    }
    // Take it apart: Swap_Songs(k, 0) puts the greatest record in its final
    // place, then the new first record sifts down: while the greater child
    // (the right one on a tie) does not sort below it, Swap_Songs(c - 1, j - 1).
    for (std::size_t k = N - 1; k >= 1; --k) {
        spare = keys[k];
        keys[k] = keys[0];
        std::size_t j = 1;
        for (;;) {
            std::size_t c = 2 * j;
            if (c > k)
                break;
            if (c < k && notLess(keys[c], keys[c - 1]))
                c = c + 1; // the right child wins a tie
            if (notLess(spare, keys[c - 1]))
                break;
            keys[j - 1] = keys[c - 1];
            j = c;
        }
        keys[j - 1] = spare;
    }
}

// The keys of the records in ascending order.
std::vector<SortKey> SortedKeys(const TSongArray& Songs)
{
    const std::size_t N = Songs.size();
    std::vector<SortKey> order(N);
    for (std::size_t i = 0; i < N; ++i) {
        if (i + kFetchAhead < N)
            __builtin_prefetch(&Songs[i + kFetchAhead].Artist);
        order[i] = SortKeyOf(Songs[i], static_cast<std::uint32_t>(i));
    }
    std::sort(order.begin(), order.end(),
              [&Songs](const SortKey& a, const SortKey& b) { return !NotLess(a, b, Songs); });
    return order;
}

} // namespace

// The report order, decided by performers and titles alone: position j of
// the order takes the record now at position from[j]. It reads only Artist
// and Title, so it may be worked out while other fields of the records are
// being written.
std::vector<std::uint32_t> ReportOrderOf(const TSongArray& Songs)
{
    const std::size_t N = Songs.size();
    if (N > std::numeric_limits<std::uint32_t>::max())
        throw RangeError("the catalogue of " + std::to_string(N) + " songs is too large to sort");
    std::vector<std::uint32_t> from(N);
    if (N < 2) {
        for (std::size_t i = 0; i < N; ++i)
            from[i] = static_cast<std::uint32_t>(i);
        return from;
    }

    // The records in report order, by small keys. Where no two records have
    // the same performer and title, that order is the only ascending one and
    // so the one the heap sort of the steps ends in. Where some do, the heap
    // sort decides the order of those twins: it is run, on ranks taken from
    // this order.
    std::vector<SortKey> order = SortedKeys(Songs);
    bool twins = false;
    for (std::size_t k = 1; k < N && !twins; ++k)
        twins = NotLess(order[k - 1], order[k], Songs);

    if (!twins) {
        for (std::size_t j = 0; j < N; ++j)
            from[j] = order[j].index;
        return from;
    }
    std::vector<std::uint64_t> keys(N);
    std::uint64_t rank = 0;
    for (std::size_t k = 0; k < N; ++k) {
        if (k > 0 && !NotLess(order[k - 1], order[k], Songs))
            ++rank; // a greater performer or title
        keys[order[k].index] = rank << 32 | order[k].index;
    }
    order = {};
    HeapSortRanked(keys);
    for (std::size_t j = 0; j < N; ++j)
        from[j] = static_cast<std::uint32_t>(keys[j]);
    return from;
}

void PlaceRecords(TSongArray& Songs, std::vector<std::uint32_t>& from)
{
    constexpr int kAhead = 8;
    const auto prefetch = [&](std::size_t at) {
        const char* p = reinterpret_cast<const char*>(&Songs[at]);
        for (std::size_t b = 0; b < sizeof(TSongRecord); b += 64)
            __builtin_prefetch(p + b);
    };
    const std::size_t N = Songs.size();
    for (std::size_t i = 0; i < N; ++i) {
        if (from[i] == i)
            continue;
        std::size_t ahead = i;
        for (int s = 0; s < kAhead; ++s) {
            ahead = from[ahead];
            prefetch(ahead);
        }
        const TSongRecord held = Songs[i];
        std::size_t j = i;
        for (;;) {
            const std::size_t source = from[j];
            from[j] = static_cast<std::uint32_t>(j);
            if (source == i) {
                Songs[j] = held;
                break;
            }
            ahead = from[ahead];
            prefetch(ahead);
            Songs[j] = Songs[source];
            j = source;
        }
    }
}

void Sort_Result(TSongArray& Songs)
{
    if (Songs.size() < 2)
        return;
    std::vector<std::uint32_t> from = ReportOrderOf(Songs);
    PlaceRecords(Songs, from);
}

} // namespace velt
