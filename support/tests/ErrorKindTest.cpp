/*
 * Checks the table of error kinds and the way its texts are filled. For each kind, the English and
 * Russian templates must both be present, use the same gap-free placeholders, and be filled
 * completely by ErrorMessage. Error objects carry their kind and path and nest messages so that
 * each language keeps its own wording. Fixed cases pin exact texts byte for byte. FormatErrorText
 * and ErrorArg::SystemError are checked on their own. Placeholders, HasCyrillic and HasLatinLetter
 * are the byte-level helpers the table test relies on.
 */
#include "support/ErrorKind.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace velt {
namespace {

// The placeholders {1}..{9} a text uses.
std::set<int> Placeholders(std::string_view text)
{
    // Only single-digit forms count: "{10}" is not found because its third byte is '0' rather than
    // '}'. The set collapses repeats, so "{1}{1}" gives {1}.
    std::set<int> found;
    // Writing the bound as i + 2 < size avoids unsigned underflow, so a text shorter than three
    // bytes yields an empty set.
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '{' && text[i + 1] >= '1' && text[i + 1] <= '9' && text[i + 2] == '}')
            found.insert(text[i + 1] - '0');
    return found;
}

// Only lead bytes are looked at and the UTF-8 is not validated, so any byte from 0xD0 to 0xD3
// anywhere in the text returns true.
bool HasCyrillic(std::string_view text)
{
    // Cyrillic letters are U+0400..U+04FF: lead bytes 0xD0..0xD3 in UTF-8.
    for (unsigned char c : text)
        if (c >= 0xD0 && c <= 0xD3)
            return true;
    return false;
}

// Reports whether a Latin letter appears outside a three-byte "{?}" group. A text such as "{1}:
// {2}" has no words and so is spared the Russian-language check.
bool HasLatinLetter(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Any brace group of three bytes is skipped, whatever its middle byte is. After i += 2,
        // the loop's ++i lands just past the '}'.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}') {
            i += 2;
            continue;
        }
        const char c = text[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return true;
    }
    return false;
}

// Every kind there is: both texts, the same placeholders numbered from 1
// without a gap, and a Russian text that is Russian (or has no words at all,
// as "{1}: {2}"). Format names such as Paradox, BCD, SQLite, FName or KB may
// stay Latin inside a Russian sentence.
TEST(ErrorKindTest, EveryKindHasBothTextsWithTheSamePlaceholders)
{
    // A name seen twice makes insert return false, which flags the duplicate kind.
    std::set<std::string_view> names;
    // Kinds are walked as the integers 0 up to Count - 1, and Count itself is not looked up.
    for (int k = 0; k < static_cast<int>(ErrorKind::Count); ++k) {
        const ErrorKindInfo& info = ErrorKindTexts(static_cast<ErrorKind>(k));
        SCOPED_TRACE(std::string(info.name));
        EXPECT_FALSE(info.name.empty());
        EXPECT_TRUE(names.insert(info.name).second) << "name given twice";
        // ASSERT rather than EXPECT, because the placeholder and filling checks below mean nothing
        // for an empty text.
        ASSERT_FALSE(info.english.empty());
        ASSERT_FALSE(info.russian.empty());
        const std::set<int> english = Placeholders(info.english);
        // Russian may order its placeholders differently from English, but it must use exactly the
        // same numbers.
        EXPECT_EQ(english, Placeholders(info.russian));
        // The set is sorted, so a gap shows up at once: {1, 3} fails on 3 against an expected 2.
        int expected = 1;
        for (int n : english)
            EXPECT_EQ(n, expected++) << "placeholders must be {1}, {2}, ... without a gap";
        // Kind Text is exempt because a free text is the same in both languages, as shown further
        // down with "something odd".
        if (HasLatinLetter(info.english) && k != static_cast<int>(ErrorKind::Text)) {
            EXPECT_TRUE(HasCyrillic(info.russian)) << "Russian text: " << info.russian;
            EXPECT_NE(info.english, info.russian);
        }

        // Filled with as many arguments as it names, nothing is left over.
        ErrorArgs args;
        // One argument is built per placeholder, with distinct English and Russian markers. The
        // markers show that each language takes its own side of the argument.
        for (std::size_t i = 0; i < english.size(); ++i)
            args.push_back(
                ErrorArg::Both("<en" + std::to_string(i + 1) + ">", "<ru" + std::to_string(i + 1) + ">"));
        const ErrorMessage message(static_cast<ErrorKind>(k), args);
        // An empty set means every {n} was replaced; a missing argument would leave its
        // placeholder in place.
        EXPECT_TRUE(Placeholders(message.english()).empty()) << message.english();
        EXPECT_TRUE(Placeholders(message.russian()).empty()) << message.russian();
        for (std::size_t i = 0; i < english.size(); ++i) {
            EXPECT_NE(message.english().find("<en" + std::to_string(i + 1) + ">"), std::string::npos);
            EXPECT_NE(message.russian().find("<ru" + std::to_string(i + 1) + ">"), std::string::npos);
        }
    }
    // Also confirms that each of the Count kinds produced a distinct name.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(ErrorKind::Count));
}

TEST(ErrorKindTest, ErrorCarriesItsKindAndBothTexts)
{
    // A plain int and a std::uint64_t both print as bare decimals, 2048 and 100.
    const ErrorMessage cause(ErrorKind::TableHeaderLargerThanFile, {2048, std::uint64_t{100}});
    // The nested cause is put in as text in each language. The path is kept apart from the
    // message: what() starts with "Category.DB", not "/data/Category.DB".
    const Error e(ErrorKind::InFile, {"Category.DB", cause}, "/data/Category.DB");
    EXPECT_STREQ(e.what(), "Category.DB: the header size (2048) is larger than the file (size 100)");
    EXPECT_EQ(e.russian(), "Category.DB: размер заголовка (2048) больше размера файла (100)");
    EXPECT_EQ(e.kind(), ErrorKind::InFile);
    EXPECT_EQ(e.path(), "/data/Category.DB");
    // Nested again, each language keeps its own.
    const Error outer(ErrorKind::StoreOldUnreadable, {e.message()});
    EXPECT_EQ(outer.russian(), "не удалось прочитать таблицу старого формата: " + e.russian());

    // A free text is the same in both; the kinded error without a path has none.
    const Error plain("something odd");
    EXPECT_EQ(plain.kind(), ErrorKind::Text);
    EXPECT_EQ(plain.russian(), "something odd");
    // An Error built without a path reports an empty one.
    EXPECT_TRUE(Error(ErrorKind::TableEmpty, {}).path().empty());
}

// The kinds of the report run, the saves and the settings, filled as their
// throwers fill them: the English text is the one the command line printed
// before these kinds existed, byte for byte; the Russian one is what the
// window shows. (The template's and the safe save's kinds are checked where
// they are thrown.)
TEST(ErrorKindTest, ReportSaveAndSettingsTexts)
{
    // Each case holds a message built the way its thrower builds it, plus the two exact texts it
    // must produce.
    struct Case {
        ErrorMessage message;
        const char* english;
        const char* russian;
    };
    // Two cases depend on argument shapes. For SettingsCannotWrite, the Both("", " (причина)")
    // argument adds nothing to English but appends the reason to Russian. For WorkbookNotSaved,
    // the path appears three times because InFile and PartCannotCompress each put it in front
    // again.
    const Case cases[] = {
        {{ErrorKind::PlayLogMissing, {"/d/SongHistory.DB"}},
         "/d/SongHistory.DB: the play log was not found",
         "/d/SongHistory.DB: журнал эфира не найден"},
        {{ErrorKind::PlayLogDateColumn, {"/d/SongHistory.DB", 1}},
         "/d/SongHistory.DB: column SongDatePlayed is not a date (field type 1)",
         "/d/SongHistory.DB: столбец SongDatePlayed не является датой (тип поля 1)"},
        {{ErrorKind::SongColumnOverflow, {"/d/Song.DB", "SongRunTimeMins", 7, std::int64_t{4294967296}}},
         "/d/Song.DB: column SongRunTimeMins of song 7 holds 4294967296, which does not fit a 32-bit integer",
         "/d/Song.DB: столбец SongRunTimeMins песни 7 содержит 4294967296, а это не помещается в 32-битное "
         "целое"},
        {{ErrorKind::RunTimeOverflow, {"/d/Song.DB", 7, 40000000, 5}},
         "/d/Song.DB: the running time of song 7 (40000000 min 5 s) overflows a 32-bit count of seconds",
         "/d/Song.DB: длительность песни 7 (40000000 мин 5 с) не помещается в 32-битный счет секунд"},
        {{ErrorKind::PlayCountOverflow, {"/d/SongHistory.DB", 7}},
         "/d/SongHistory.DB: the play count of song 7 overflows a 32-bit integer",
         "/d/SongHistory.DB: число выходов в эфир песни 7 не помещается в 32-битное целое"},
        {{ErrorKind::CategoryListLonger, {3, std::size_t{2}}},
         "The category list holds more items (3) than categories were read (2).",
         "В списке категорий больше пунктов (3), чем прочитано категорий (2)."},
        {{ErrorKind::SchedulerKeepsWriting, {"/d/Song.DB"}},
         "/d/Song.DB: the scheduler is writing the table: it changed while the report read it, and again "
         "while "
         "it was read once more; try again in a moment",
         "/d/Song.DB: планировщик записывает таблицу: она изменилась, пока отчет ее читал, и снова при "
         "повторном чтении; повторите попытку немного позже"},
        {{ErrorKind::WorkbookNotSaved,
          {"/o/r.xlsx",
           ErrorMessage(ErrorKind::InFile,
                        {"/o/r.xlsx", ErrorMessage(ErrorKind::PartCannotCompress,
                                                   {"/o/r.xlsx", "xl/worksheets/sheet1.xml"})})}},
         "/o/r.xlsx: cannot be saved, nothing was written (/o/r.xlsx: /o/r.xlsx: cannot compress "
         "xl/worksheets/sheet1.xml)",
         "/o/r.xlsx: не удается сохранить, ничего не записано (/o/r.xlsx: /o/r.xlsx: не удается сжать "
         "xl/worksheets/sheet1.xml)"},
        {{ErrorKind::PartNameRefused, {"xl/a b.xml"}},
         "refusing to write a part named \"xl/a b.xml\"",
         "часть с именем \"xl/a b.xml\" не записывается"},
        {{ErrorKind::ZipTooManyParts, {std::size_t{70000}, std::size_t{65535}}},
         "the workbook has 70000 parts, more than an archive without the zip format's 64-bit extension holds "
         "(65535)",
         "в книге 70000 частей, больше, чем вмещает архив zip без 64-битного расширения (65535)"},
        {{ErrorKind::ZipPartTooLarge, {"xl/worksheets/sheet1.xml", std::uint64_t{5000000000}, 4294967295u}},
         "part xl/worksheets/sheet1.xml takes 5000000000 bytes, more than an archive without the zip "
         "format's "
         "64-bit extension holds (4294967295)",
         "часть xl/worksheets/sheet1.xml занимает 5000000000 байт, больше, чем вмещает архив zip без "
         "64-битного "
         "расширения (4294967295)"},
        {{ErrorKind::ZipPartNameTooLong, {std::size_t{70000}}},
         "a part name of 70000 bytes is longer than an archive without the zip format's 64-bit extension "
         "holds",
         "имя части длиной 70000 байт длиннее, чем вмещает архив zip без 64-битного расширения"},
        {{ErrorKind::ZipArchiveTooLarge, {std::uint64_t{5000000000}, 4294967295u}},
         "the workbook's archive would take 5000000000 bytes, more than an archive without the zip format's "
         "64-bit extension holds (4294967295)",
         "архив книги занял бы 5000000000 байт, больше, чем вмещает архив zip без 64-битного расширения "
         "(4294967295)"},
        {{ErrorKind::OutputCannotCreate, {"/o/r.xlsx", ErrorArg::SystemError(EACCES)}},
         "/o/r.xlsx: cannot create the file (Permission denied)",
         "/o/r.xlsx: не удается создать файл (нет прав на доступ)"},
        {{ErrorKind::OutputNamesTaken, {"/o/r.xlsx", 9999}},
         "/o/r.xlsx: this name and the next 9999 numbered ones are all taken",
         "/o/r.xlsx: это имя и следующие 9999 имен с номерами уже заняты"},
        {{ErrorKind::SettingsCannotWrite, {"/c/velt-report.ini", ErrorArg::Both("", " (причина)")}},
         "Unable to write to /c/velt-report.ini",
         "Не удалось записать в файл /c/velt-report.ini (причина)"},
        {{ErrorKind::SettingsFolderCannotMake,
          {"/c/velt", ErrorMessage(ErrorKind::InFile, {"/c", ErrorArg::SystemError(EACCES)})}},
         "Unable to make the settings folder /c/velt (/c: Permission denied)",
         "Не удалось создать папку настроек /c/velt (/c: нет прав на доступ)"},
        {{ErrorKind::AssociationFolderCannotMake,
          {"/s/velt", ErrorMessage(ErrorKind::FolderNotAFolder, {"/s/velt"})}},
         "Unable to make the folder of the association table /s/velt (/s/velt is not a folder)",
         "Не удалось создать папку таблицы ассоциаций /s/velt (/s/velt не является папкой)"},
        {{ErrorKind::NoUserFolders, {}},
         "there is no folder for the settings file and the association table: neither XDG_CONFIG_HOME and "
         "XDG_DATA_HOME nor HOME name an absolute folder",
         "нет папки для файла настроек и таблицы ассоциаций: ни XDG_CONFIG_HOME и XDG_DATA_HOME, ни HOME не "
         "указывают абсолютную папку"},
    };
    for (const Case& c : cases) {
        // The trace names the kind, so a failing row can be found in the long table.
        SCOPED_TRACE(std::string(ErrorKindTexts(c.message.kind()).name));
        EXPECT_EQ(c.message.english(), c.english);
        EXPECT_EQ(c.message.russian(), c.russian);
    }
}

// Runs FormatErrorText on bare patterns, apart from any kind.
TEST(ErrorKindTest, FormattingTable)
{
    struct Case {
        std::string_view pattern;
        ErrorArgs args;
        const char* english;
        const char* russian;
    };
    // A number matches an argument by its position in the list, not by where it appears in the
    // pattern. A number with no argument, such as {3} when only one is given, stays literally. So
    // do "{0}", "{x}" and a lone "{".
    const Case cases[] = {
        {"{1}", {"a"}, "a", "a"},
        {"{2} before {1}", {1, 2}, "2 before 1", "2 before 1"},
        {"{1}{1}", {ErrorArg::Both("x", "х")}, "xx", "хх"},
        {"missing {3}", {1}, "missing {3}", "missing {3}"},
        {"{0} {x} {", {1}, "{0} {x} {", "{0} {x} {"},
        {"{1}", {std::int64_t{-5}}, "-5", "-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern));
        // A plain int argument has one text, so both languages agree except in the Both case.
        EXPECT_EQ(FormatErrorText(c.pattern, c.args, ErrorLanguage::English), c.english);
        EXPECT_EQ(FormatErrorText(c.pattern, c.args, ErrorLanguage::Russian), c.russian);
    }
}

TEST(ErrorKindTest, SystemErrorsKeepTheSystemsEnglishText)
{
    // For each errno listed, the English text must be exactly what std::generic_category gives.
    for (int errnum : {ENOENT, EACCES, ENOSPC, EIO, EXDEV}) {
        const ErrorArg a = ErrorArg::SystemError(errnum);
        EXPECT_EQ(a.text(ErrorLanguage::English), std::generic_category().message(errnum));
    }
    // EACCES has a Russian text of its own. EXDEV has none, so its Russian side falls back to the
    // system's English message.
    EXPECT_EQ(ErrorArg::SystemError(EACCES).text(ErrorLanguage::Russian), "нет прав на доступ");
    // A number without a Russian text of its own keeps the system's.
    EXPECT_EQ(ErrorArg::SystemError(EXDEV).text(ErrorLanguage::Russian),
              std::generic_category().message(EXDEV));
}

} // namespace
} // namespace velt
