/*
 * Converts a play list's catalogue texts from CP1251 to UTF-8 once per song and category, and
 * names each play group for the sheet and for JSON. The constructor fills slot_ so that song()
 * reaches a song's texts with one lookup by catalogue position. IsoDayOf and ClockOf write a
 * play's day serial into the caller's 16-byte buffer, so the view they return lasts only as long
 * as that buffer.
 */
#include "output/PlayTexts.h"

#include "support/Engine.h"
#include "support/Text.h"

#include <cmath>
#include <cstdio>

namespace velt::output {

const std::string_view PlayTexts::kHeader[PlayTexts::kColumns] = {
    "Дата", "Время", "Название", "Исполнитель", "Композитор", "Длительность", "Группа", "SongID", "Категория",
};

// slot_ starts at -1 for every catalogue song; each song with plays gets the next index into
// songs_, so played songs come first in songs_, in catalogue order.
PlayTexts::PlayTexts(const PlayList& list) : slot_(list.songs.size(), -1)
{
    for (std::size_t i = 0; i < list.songs.size(); ++i) {
        const TSongRecord& s = list.songs[i];
        if (s.PlayCount <= 0)
            continue;
        slot_[i] = static_cast<std::int32_t>(songs_.size());
        songs_.push_back({Cp1251ToUtf8(s.Title.view()), Cp1251ToUtf8(s.Artist.view()),
                          Cp1251ToUtf8(s.Composer.view()), Format_Duration(3, s.RunTime)});
    }
    // A play of a song the report did not count would find no texts: the
    // list and the counts come from one scan, so there is none; still, such
    // a song is given its texts rather than a slot past the end.
    for (const PlayEntry& play : list.plays)
        if (play.song >= 0 && slot_[static_cast<std::size_t>(play.song)] < 0) {
            const TSongRecord& s = list.songs[static_cast<std::size_t>(play.song)];
            slot_[static_cast<std::size_t>(play.song)] = static_cast<std::int32_t>(songs_.size());
            songs_.push_back({Cp1251ToUtf8(s.Title.view()), Cp1251ToUtf8(s.Artist.view()),
                              Cp1251ToUtf8(s.Composer.view()), Format_Duration(3, s.RunTime)});
        }
    // Categories are converted in list order, so a play's category number indexes categories_
    // directly.
    categories_.reserve(list.categories.size());
    for (const TCategoryEntry& c : list.categories)
        categories_.push_back(Cp1251ToUtf8(c.CatName.view()));
}

std::string_view PlayTexts::GroupText(PlayGroup group)
{
    switch (group) {
    case PlayGroup::Domestic:
        return "Отечественное";
    case PlayGroup::Foreign:
        return "Зарубежное";
    case PlayGroup::Undefined:
        return "Неопределенное";
    case PlayGroup::Unknown:
        break;
    }
    // Unknown, and any value outside the four named ones, falls through to the text for a song not
    // in the catalogue.
    return "нет в каталоге";
}

std::string_view PlayTexts::GroupKey(PlayGroup group)
{
    switch (group) {
    case PlayGroup::Domestic:
        return "domestic";
    case PlayGroup::Foreign:
        return "foreign";
    case PlayGroup::Undefined:
        return "undefined";
    case PlayGroup::Unknown:
        break;
    }
    return "unknown";
}

std::string_view IsoDayOf(double played, char (&buf)[16])
{
    // Only the whole-day part of the serial gives the date; the fraction of the day is dropped.
    const CivilDate d = CivilFromDaySerial(static_cast<std::int64_t>(std::floor(played)));
    const int n =
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(d.year), d.month, d.day);
    return {buf, static_cast<std::size_t>(n)};
}

std::string_view ClockOf(double played, char (&buf)[16])
{
    const int s = SecondOfDay(played);
    // For s = 3725: 3725 / 3600 = 1, 3725 / 60 % 60 = 2 and 3725 % 60 = 5, which gives "01:02:05".
    const int n = std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return {buf, static_cast<std::size_t>(n)};
}

} // namespace velt::output
