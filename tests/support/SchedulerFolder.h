#pragma once
// Builds small scheduler folders (Category.DB, Song.DB, SongComposer.DB,
// SongHistory.DB) as Paradox 7 tables for tests, with the test-only writer.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velt::testing {

struct CategoryRow {
    std::int32_t id;
    std::string name; // Windows-1251
};

struct SongRow {
    std::int32_t id;
    std::string title, artist; // Windows-1251
    std::int32_t mins, secs;
};

struct ComposerRow {
    std::int32_t songId;
    std::string composer; // Windows-1251
};

struct PlayRow {
    double datePlayed; // days since 1899-12-30, time of day as fraction
    std::int32_t songId;
    std::int32_t categoryId;
    bool songIdEmpty = false; // SongID is written as NULL (songId is not used)
    bool dateEmpty = false;   // SongDatePlayed is written as NULL (datePlayed is not used)
};

struct SchedulerData {
    std::vector<CategoryRow> categories;
    std::vector<SongRow> songs;
    std::vector<ComposerRow> composers;
    std::vector<PlayRow> plays;
    bool writeCategories = true, writeSongs = true, writeComposers = true, writeHistory = true;
    bool historyAsDate = false; // SongDatePlayed as Date instead of Timestamp
};

// Writes the tables of `data` into `dir` (created when missing), rows in
// the order given. Category.DB: CategoryID Long, CatName Alpha(80), plus an
// ignored column. Song.DB (keyed on SongID): SongID Long, SongTitle
// Alpha(80), SongArtistDisplayText Alpha(80), SongRunTimeMins Short,
// SongRunTimeSecs Short, and three ignored columns. SongComposer.DB: SongID
// Long, Composer Alpha(80). SongHistory.DB: SongDatePlayed Timestamp (or
// Date), SongID Long, CategoryID Long.
void WriteSchedulerFolder(const std::filesystem::path& dir, const SchedulerData& data);

// Days since 1899-12-30 of a civil date and time.
double DateTime(int y, int m, int d, int hh = 0, int mm = 0, double ss = 0);

} // namespace velt::testing
