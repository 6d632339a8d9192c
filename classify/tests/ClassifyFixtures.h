#pragma once
// Small helpers of the classification tests: scheduler tables written with
// the test Paradox writer.
#include "db/writer/ParadoxWriter.h"
#include "support/Text.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velt::testing {

// Category.DB with CategoryID and CatName (Windows-1251 names).
inline void WriteCategories(const std::filesystem::path& file,
                            const std::vector<std::pair<int, std::string>>& rows)
{
    db::ParadoxWriter w(file, {{"CategoryID", db::FieldType::Long}, {"CatName", db::FieldType::Alpha, 120}});
    for (const auto& [id, name] : rows)
        w.addRow({std::int64_t{id}, name});
    w.finish();
}

// Song.DB with SongID and SongArtistDisplayText, one song per performer given.
inline void WriteSongs(const std::filesystem::path& file, const std::vector<std::string>& artists)
{
    db::ParadoxWriter w(file, {{"SongID", db::FieldType::Long},
                               {"SongTitle", db::FieldType::Alpha, 80},
                               {"SongArtistDisplayText", db::FieldType::Alpha, 120}});
    std::int64_t id = 1;
    for (const auto& a : artists) {
        w.addRow({id, std::string("Song ") + std::to_string(id), a});
        ++id;
    }
    w.finish();
}

// A UTF-8 literal as the Windows-1251 bytes the logic holds.
inline std::string W(const std::string& utf8)
{
    return Utf8ToCp1251(utf8);
}

} // namespace velt::testing
