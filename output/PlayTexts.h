#pragma once
// What a row of the play list shows, as UTF-8 texts: each played song's
// title, performer, composer and run time and each category's name made
// once, not once per play (a year of a station lists millions of plays of
// a few thousand songs). Made whole when constructed, then only read: the
// sheets of a workbook read it side by side.
#include "report/PlayList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velt::output {

class PlayTexts {
  public:
    explicit PlayTexts(const PlayList& list);

    struct Song {
        std::string title, performer, composer;
        std::string runTime; // "mm:ss", as the report writes a song's run time
    };
    // The texts of the play's song; nullptr for a SongID not in the catalogue.
    const Song* song(const PlayEntry& play) const
    {
        return play.song >= 0 ? &songs_[static_cast<std::size_t>(slot_[static_cast<std::size_t>(play.song)])]
                              : nullptr;
    }
    const std::string& category(const PlayEntry& play) const { return categories_[play.category]; }

    // The group as the list names it: "Отечественное", "Зарубежное",
    // "Неопределенное", "нет в каталоге"; and as JSON names it: "domestic",
    // "foreign", "undefined", "unknown".
    static std::string_view GroupText(PlayGroup group);
    static std::string_view GroupKey(PlayGroup group);

    // The columns of every form of the list, in order, and their count.
    static constexpr std::size_t kColumns = 9;
    static const std::string_view kHeader[kColumns];

  private:
    std::vector<std::int32_t> slot_; // by catalogue position: index into songs_, -1 when never played
    std::vector<Song> songs_;
    std::vector<std::string> categories_;
};

// "YYYY-MM-DD" and "HH:MM:SS" of a play, written into a buffer.
std::string_view IsoDayOf(double played, char (&buf)[16]);
std::string_view ClockOf(double played, char (&buf)[16]);

} // namespace velt::output
