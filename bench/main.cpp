// velt-bench [--only NAME] [--list]
#include "bench/Bench.h"
#include "classify/Classification.h"
#include "db/writer/ParadoxWriter.h"
#include "support/Text.h"
#include "tests/support/SchedulerFolder.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>

namespace velt::bench {

namespace {

// These sizes also make up the cache folder name in largeFolder, so changing one gives a new
// folder and a new generation instead of reusing data built with other sizes.
constexpr int kSongs = 100000, kPerformers = 20000, kCategories = 15;
constexpr std::int64_t kPlays = 5000000;

// Advances the state by a fixed increment and scrambles it with shifts and multiplies. Seeded with
// 42 in Generate, it gives the same sequence on every run, so each generated folder holds the same
// rows.
std::uint64_t Mix(std::uint64_t& s)
{
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Written with the streaming writer directly: 5,000,000 plays never sit in
// memory.
void Generate(const std::filesystem::path& dir)
{
    using db::FieldType;
    using db::WriterValue;
    std::filesystem::create_directories(dir);
    std::uint64_t seed = 42;
    // The first field, the ID, is the key of Category and Song. SongComposer and SongHistory are
    // written without keyed options.
    db::WriterOptions keyed;
    keyed.keyFields = 1;
    {
        db::ParadoxWriter w(dir / "Category.DB",
                            {{"CategoryID", FieldType::Long}, {"CatName", FieldType::Alpha, 64}}, keyed);
        for (int c = 1; c <= kCategories; ++c)
            w.addRow({WriterValue(std::int64_t(c)), Utf8ToCp1251("Категория ") + std::to_string(c)});
    }
    {
        db::ParadoxWriter songs(dir / "Song.DB",
                                {{"SongID", FieldType::Long},
                                 {"SongTitle", FieldType::Alpha, 80},
                                 {"SongArtistDisplayText", FieldType::Alpha, 80},
                                 {"SongRunTimeMins", FieldType::Short},
                                 {"SongRunTimeSecs", FieldType::Short},
                                 {"SongTempo", FieldType::Short}},
                                keyed);
        db::ParadoxWriter comp(dir / "SongComposer.DB",
                               {{"SongID", FieldType::Long}, {"Composer", FieldType::Alpha, 64}});
        // Converted once to Windows-1251; odd performer numbers get this Cyrillic prefix and even
        // ones the Latin prefix.
        const std::string ru = Utf8ToCp1251("Исполнитель ");
        for (int i = 1; i <= kSongs; ++i) {
            // Performer numbers fall in 0..19999, so many of the 100,000 songs share an artist
            // text.
            const auto p = Mix(seed) % kPerformers;
            const std::string artist = (p % 2 ? ru : std::string("Performer ")) + std::to_string(p);
            // Run time is 2..5 minutes plus 0..59 seconds, and the tempo is always 3. The elements
            // of the braced list are evaluated left to right, so the draws keep a fixed order.
            songs.addRow({WriterValue(std::int64_t(i)), "Song " + std::to_string(i), artist,
                          WriterValue(std::int64_t(2 + Mix(seed) % 4)),
                          WriterValue(std::int64_t(Mix(seed) % 60)), WriterValue(std::int64_t(3))});
            // Every tenth song gets no composer row, which leaves 90,000 composer rows.
            if (i % 10 != 0)
                comp.addRow({WriterValue(std::int64_t(i)), "Composer " + std::to_string(Mix(seed) % 5000)});
        }
    }
    {
        db::WriterOptions o;
        o.blockSizeKb = 4;
        db::ParadoxWriter hist(dir / "SongHistory.DB",
                               {{"SongDatePlayed", FieldType::Timestamp},
                                {"SongID", FieldType::Long},
                                {"CategoryID", FieldType::Long}},
                               o);
        const double start = testing::DateTime(2024, 1, 1), end = testing::DateTime(2027, 1, 1);
        // Plays are spaced evenly over the three years: play i is dated start + i * step, so the
        // history is written in time order.
        const double step = (end - start) / static_cast<double>(kPlays);
        for (std::int64_t i = 0; i < kPlays; ++i)
            hist.addRow({WriterValue(start + step * static_cast<double>(i)),
                         WriterValue(std::int64_t(1 + Mix(seed) % kSongs)),
                         WriterValue(std::int64_t(1 + Mix(seed) % kCategories))});
    }
    // The marker is written only after every writer has closed its table, so a folder without it
    // was interrupted and largeFolder rebuilds it.
    std::ofstream(dir / "complete") << "ok\n";
}

} // namespace

TickedCategories HalfTheCategories(const std::filesystem::path& folder)
{
    const std::vector<TCategoryEntry> categories = SchedulerCategories(folder.string());
    TickedCategories half;
    half.of = static_cast<int>(categories.size());
    // Takes every other category in the name order SchedulerCategories returns. With 15 categories
    // this gives indexes 0, 2, ..., 14, which is 8 ids, and of is 15.
    for (std::size_t i = 0; i < categories.size(); i += 2)
        half.ids.push_back(categories[i].CategoryID);
    return half;
}

std::filesystem::path BenchContext::largeFolder() const
{
    // The static is shared by every BenchContext, so the marker check and any generation happen at
    // most once per process.
    static std::filesystem::path cached;
    if (!cached.empty())
        return cached;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velt-bench-s" + std::to_string(kSongs) + "-a" + std::to_string(kPerformers) + "-p" +
                      std::to_string(kPlays) + "-c" + std::to_string(kCategories) + "-v1");
    if (!std::filesystem::exists(dir / "complete")) {
        out << "generating " << dir.string() << " (once) ..." << std::endl;
        // Partial leftovers are cleared before generating again.
        std::filesystem::remove_all(dir);
        // BestOf with a single run simply times the one generation.
        const double s = BestOf(1, [&] { Generate(dir); });
        out << "  done in " << s << " s" << std::endl;
    }
    cached = dir;
    return cached;
}

} // namespace velt::bench

int main(int argc, char** argv)
{
    using namespace velt::bench;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        // An "--only" that has no name after it falls through to the usage message.
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--list") == 0) {
            // --list prints the names and exits before any section runs, even when --only came
            // first.
            for (auto& [name, fn] : Sections())
                std::cout << name << "\n";
            return 0;
        } else {
            std::cerr << "usage: velt-bench [--only NAME] [--list]\n";
            return 2;
        }
    }
    // An unknown name is refused before any section runs or the large folder is generated.
    if (!only.empty() && !Sections().count(only)) {
        std::cerr << "velt-bench: no section \"" << only << "\" (see --list)\n";
        return 2;
    }
    BenchContext ctx{std::cout};
    for (auto& [name, fn] : Sections()) {
        if (!only.empty() && name != only)
            continue;
        std::cout << "== " << name << " ==" << std::endl;
        try {
            // The first failing section ends the run with exit code 1, and the sections after it
            // don't run.
            fn(ctx);
        } catch (const std::exception& e) {
            std::cout << "  failed: " << e.what() << std::endl;
            return 1;
        }
    }
    return 0;
}
