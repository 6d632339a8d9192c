/*
 * Fills one SchedulerData with categories, songs, composer rows and a year of plays, then writes
 * it out as a folder in one call. All random choices come from a single fixed-seed splitmix64
 * generator that is drawn from in a fixed order. Cyrillic text is converted to CP1251 before it is
 * stored, and Latin text is stored as it is.
 */
#include "tools/SampleScheduler.h"

#include "support/DaySerial.h"
#include "support/Text.h"
#include "tests/support/SchedulerFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velt::tools {

namespace {

// splitmix64: small, fast and the same everywhere (unlike the standard
// distributions, whose results differ between libraries).
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    // Each call advances the state by a fixed step and returns a scrambled form of it. The
    // sequence therefore depends only on the seed.
    std::uint64_t next()
    {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be positive. The result lies in 0..n-1.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    template <class T> const T& pick(const std::vector<T>& v)
    {
        // v must not be empty.
        return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))];
    }

  private:
    std::uint64_t s_;
};

// ASCII has the same bytes in CP1251 as in UTF-8, so only Cyrillic strings need to go through
// this.
std::string W(const char* utf8)
{
    return Utf8ToCp1251(utf8);
}

} // namespace

void MakeSampleScheduler(const std::filesystem::path& dir)
{
    // Every later value depends on how many draws came before. Adding, removing or reordering a
    // draw changes all output after it.
    Rng rng(20260101);
    testing::SchedulerData d;
    // The category ids have gaps. The plays draw their category from catIds, which lists the same
    // six ids.
    d.categories = {{1, W("Хиты")},           {2, W("Новинки")}, {3, W("Ретро")},
                    {5, W("Зарубежный поп")}, {8, W("Рок")},     {9, W("Ночной эфир")}};

    const std::vector<const char*> firstRu = {"Анна",    "Мария",   "Ольга",  "Ирина",   "Светлана",
                                              "Алексей", "Дмитрий", "Сергей", "Андрей",  "Николай",
                                              "Елена",   "Павел",   "Юрий",   "Татьяна", "Григорий"};
    const std::vector<const char*> lastRu = {"Северова", "Лесная",  "Крылова", "Зорина", "Волков",
                                             "Миронов",  "Орлов",   "Светлов", "Громов", "Полянская",
                                             "Ветрова",  "Соболев", "Яснов"};
    const std::vector<const char*> bandsRu = {"Белые ночи", "Город дождей", "Северный ветер", "Полёт",
                                              "Маяк",       "Тихая гавань", "Звёздный путь",  "Огни Невы"};
    const std::vector<const char*> firstEn = {"Emily", "Jack",  "Olivia", "Noah",  "Grace", "Liam",
                                              "Chloe", "Oscar", "Ruby",   "Henry", "Isla",  "Leo"};
    const std::vector<const char*> lastEn = {"Harper", "Wilde", "Stone",  "Rivers", "Lane",
                                             "Frost",  "Hale",  "Marlow", "Quinn",  "Blake"};
    const std::vector<const char*> bandsEn = {"The Paper Kites Club", "Northern Lights", "Blue Harbour",
                                              "Velvet Road",          "Silver Avenue",   "Midnight Tram",
                                              "The Lanterns"};
    const std::vector<const char*> wordsRu = {"Ночь",   "Дорога", "Любовь", "Небо",  "Осень",
                                              "Город",  "Сердце", "Море",   "Ветер", "Весна",
                                              "Звезда", "Память", "Огни",   "Берег"};
    const std::vector<const char*> adjRu = {"Тёплая", "Последняя", "Белая", "Тихая",
                                            "Летняя", "Далёкая",   "Новая", "Вечная"};
    const std::vector<const char*> wordsEn = {"Heart", "Road", "River", "Summer", "Night",  "Light",
                                              "Dream", "Fire", "Rain",  "Home",   "Shadow", "Sky"};
    const std::vector<const char*> adjEn = {"Golden",   "Lonely", "Endless", "Broken",
                                            "Electric", "Silent", "Wild",    "Blue"};

    // About 70 performers: duos, bands and solo names, a few featuring others.
    std::vector<std::string> performers;
    for (int i = 0; i < 36; ++i) {
        // Every sixth Cyrillic performer is a band (6 of 36) and every fifth Latin one (6 of 34).
        // With the two fixed names this gives 72 performers.
        if (i % 6 == 5)
            performers.push_back(W(rng.pick(bandsRu)));
        else
            performers.push_back(W(rng.pick(firstRu)) + " " + W(rng.pick(lastRu)));
    }
    for (int i = 0; i < 34; ++i) {
        if (i % 5 == 4)
            performers.push_back(rng.pick(bandsEn));
        else
            performers.push_back(std::string(rng.pick(firstEn)) + " " + rng.pick(lastEn));
    }
    performers.push_back(W("Анна Северова feat. ") + "Jack Frost"); // a mixed name
    performers.push_back(
        W("Сводный хор и оркестр Городского дома культуры имени Первого мая (дирижёр Н. Соболев)")); // > 64
    // Duplicates from the generator stay: the catalogue then has one performer twice.

    const std::vector<const char*> composersRu = {"И. Крутов",   "В. Мещеряков", "А. Лесная",   "Н. Громов",
                                                  "Е. Светлова", "П. Орлов",     "С. Полянский"};
    const std::vector<const char*> composersEn = {"J. Harper", "M. Wilde", "R. Stone", "L. Quinn",
                                                  "T. Marlow & E. Hale"};

    const int songCount = 320;
    for (int i = 0; i < songCount; ++i) {
        testing::SongRow s;
        // Each i owns three ids of its own. For example, i = 0 gives 1000 to 1002 and i = 1 gives
        // 1003 to 1005, so ids are unique and ascending, with the last at most 1959.
        s.id = 1000 + i * 3 + rng.below(3); // gaps, ascending
        const std::string& artist =
            performers[static_cast<std::size_t>(rng.below(static_cast<int>(performers.size())))];
        s.artist = artist;
        // Cyrillic letters take the CP1251 bytes 0xC0 and up, and no Latin name starts that high.
        // The mixed name counts as Cyrillic.
        const bool ru = static_cast<unsigned char>(artist[0]) >= 0xC0;
        if (ru)
            s.title = rng.below(2) ? W(rng.pick(adjRu)) + " " + W(rng.pick(wordsRu))
                                   : W(rng.pick(wordsRu)) + " " + W("и") + " " + W(rng.pick(wordsRu));
        else
            s.title = rng.below(2) ? std::string(rng.pick(adjEn)) + " " + rng.pick(wordsEn)
                                   : std::string(rng.pick(wordsEn)) + " of " + rng.pick(wordsEn);
        // The generated title is drawn first and then replaced. That keeps the draws, and with
        // them the rest of the data, the same.
        if (i == 17)
            s.title =
                W("Очень длинное название песни, которое не помещается в шестьдесят четыре знака отчёта");
        // Lengths range from 2:00 to 5:59.
        s.mins = 2 + rng.below(4);
        s.secs = rng.below(60);
        if (i == 40)
            s.secs = 75; // seconds above 59 are kept as the scheduler stores them
        d.songs.push_back(s);
        // c is 0..9. Values 0 to 7 give a song one composer and 0 gives it a second one, so 8 and
        // 9 leave it with none.
        const int c = rng.below(10);
        if (c < 8)
            d.composers.push_back({s.id, ru ? W(rng.pick(composersRu)) : std::string(rng.pick(composersEn))});
        if (c == 0)
            d.composers.push_back({s.id, ru ? W(rng.pick(composersRu)) : std::string(rng.pick(composersEn))});
    }
    // No song has this id, since song ids end below 2000.
    d.composers.push_back({99999, "Orphan composer row"});

    // A year of plays: 40 to 80 a day, in time order, each from one category.
    // A few songs are never played; some ids are not in the catalogue.
    const std::vector<int> catIds = {1, 2, 3, 5, 8, 9};
    const double jan1 = testing::DateTime(2026, 1, 1);
    const double jan1next = testing::DateTime(2027, 1, 1);
    // One step is one day, and times within it are fractions of a day.
    for (double day = jan1; day < jan1next; day += 1) {
        const int plays = 40 + rng.below(41);
        int second = rng.below(600);
        // The day also ends once the clock passes its last second, so a day can have fewer plays
        // than drawn.
        for (int k = 0; k < plays && second < kSecondsPerDay; ++k) {
            // Only the first 310 songs are drawn, so the last ten are never played.
            const auto& song = d.songs[static_cast<std::size_t>(rng.below(songCount - 10))];
            int id = song.id;
            // About one play in 500 gets an id from 50000 to 50099, outside the catalogue's ids.
            if (rng.below(500) == 0)
                id = 50000 + rng.below(100); // deleted from the catalogue
            const int cat = catIds[static_cast<std::size_t>(rng.below(static_cast<int>(catIds.size())))];
            d.plays.push_back({day + static_cast<double>(second) / kSecondsPerDay, id, cat});
            // The next play starts after this song's length plus 0..199 seconds, with 1200 more
            // after every ninth play. For example, a 3:20 song with a gap of 50 moves the clock by
            // 250 seconds.
            second += 60 * song.mins + song.secs + rng.below(200) + 1200 * (k % 9 == 8);
        }
    }
    // Exactly at the month boundaries, for the counting tests.
    d.plays.push_back({testing::DateTime(2026, 3, 31, 23, 59, 59), d.songs[0].id, 1});
    // Both use the first song and category 1, one second apart on either side of the change of
    // month.
    d.plays.push_back({testing::DateTime(2026, 4, 1, 0, 0, 0), d.songs[0].id, 1});
    // Everything is written in one call, after all the tables are built.
    testing::WriteSchedulerFolder(dir, d);
}

} // namespace velt::tools
