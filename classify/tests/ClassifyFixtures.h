#pragma once
// Small helpers of the classification tests: a private temporary folder and
// scheduler tables written with the test Paradox writer.
#include "db/writer/ParadoxWriter.h"
#include "support/Text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velt::testing {

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
  public:
    TempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velt-classify-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path_ = tmpl;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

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
