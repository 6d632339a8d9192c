// The window's Russian texts for the typed errors: one line per case.
#include "app/core/WindowMessages.h"
#include "classify/AssociationStore.h"
#include "db/Paradox.h"
#include "excel/Workbook.h"
#include "report/Period.h"
#include "support/Error.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

namespace velt {
namespace {

namespace fs = std::filesystem;

// A file that exists (the messages name files that are there).
std::string Existing(const fs::path& file)
{
    testing::WriteBytes(file, "x");
    // The path comes back as a string, ready for ErrorPlaces and for the expected texts.
    return file.string();
}

// Wraps an error as the std::exception_ptr that WindowErrorText takes, without a throw and catch.
template <class E> std::exception_ptr Thrown(E e)
{
    return std::make_exception_ptr(std::move(e));
}

TEST(WindowErrorText, EachKindOfErrorNamesItsFileInRussian)
{
    const testing::TempFolder t;
    // ErrorPlaces holds the window's own paths. The expected texts show them used when an error
    // carries no path of its own.
    ErrorPlaces places;
    places.schedulerFolder = (t.path() / "sched").string();
    // The association table and the template are created; the scheduler folder and the settings
    // file are not.
    places.associationTable = Existing(t / "velt-report.db");
    places.settingsFile = (t.path() / "velt-report.ini").string();
    places.templateFile = Existing(t / "VELT_Report.xltx");
    const std::string category = Existing(t / "Category.DB");
    // "gone" is never created, so each headline that names it says the file was not found.
    const std::string gone = (t.path() / "SongHistory.DB").string();
    // The folder "out" does not exist either.
    const std::string out = (t.path() / "out" / "Отчет.xlsx").string();
    const std::string acc = places.associationTable;

    // "shown" is the full text the window gets: a Russian headline, then the error's cause in
    // parentheses on a second line.
    struct Case {
        std::exception_ptr error;
        std::string shown;
    };
    // The StoreErrors on acc share their type and path but differ in the English cause, and each
    // expects its own headline, so the cause picks the headline too. A TableError with no path
    // falls back to the scheduler folder. The cause for bad_alloc and filesystem_error is built
    // from what(), whose text comes from the standard library. An exception that is no
    // std::exception (42) gets the headline alone.
    const Case cases[] = {
        // The scheduler's tables: damaged, missing, and without a path of their own.
        {Thrown(TableError("Category.DB: the header points past the end of the file", category)),
         "Не удалось прочитать таблицу планировщика " + category +
             ": таблица повреждена или имеет неизвестный формат.\n"
             "(Category.DB: the header points past the end of the file)"},
        {Thrown(TableError(gone + ": the file does not exist", gone)),
         "Не удалось прочитать таблицу планировщика " + gone + ": файл не найден.\n(" + gone +
             ": the file does not exist)"},
        {Thrown(TableError("Song.DB: no column \"SongID\"")),
         "Не удалось прочитать таблицы планировщика в папке " + places.schedulerFolder +
             ": таблица повреждена или имеет неизвестный формат.\n(Song.DB: no column \"SongID\")"},
        // A table the scheduler kept writing while the report read it: try again.
        {Thrown(db::TableChangedError(gone + ": the scheduler is writing the table", gone)),
         "Таблица " + gone +
             " изменилась во время чтения: планировщик сейчас записывает ее. Повторите попытку немного "
             "позже.\n(" +
             gone + ": the scheduler is writing the table)"},
        // The same from the report run, which read it twice: its own text in Russian too.
        {Thrown(db::TableChangedError(ErrorKind::SchedulerKeepsWriting, {gone}, gone)),
         "Таблица " + gone +
             " изменилась во время чтения: планировщик сейчас записывает ее. Повторите попытку немного "
             "позже.\n(" +
             gone +
             ": планировщик записывает таблицу: она изменилась, пока отчет ее читал, и снова при повторном "
             "чтении; повторите попытку немного позже)"},
        // The association table: its path comes from the window when the error has none.
        {Thrown(StoreError("Association table " + acc +
                           ": Reading the table's columns failed (database is locked)")),
         "Ошибка таблицы ассоциаций " + acc + ": файл занят другой программой.\n(Association table " + acc +
             ": Reading the table's columns failed (database is locked))"},
        {Thrown(StoreError("Association table " + acc +
                           ": Writing the changes failed (attempt to write a readonly database)")),
         "Ошибка таблицы ассоциаций " + acc + ": файл защищен от записи.\n(Association table " + acc +
             ": Writing the changes failed (attempt to write a readonly database))"},
        {Thrown(
             StoreError("Association table " + acc +
                        ": the file is damaged (database disk image is malformed); it was left unchanged")),
         "Ошибка таблицы ассоциаций " + acc + ": файл поврежден.\n(Association table " + acc +
             ": the file is damaged (database disk image is malformed); it was left unchanged)"},
        {Thrown(
             StoreError("Association table " + acc + ": it is a folder, not a file; it was left unchanged")),
         "Ошибка таблицы ассоциаций " + acc + ": на месте файла находится папка.\n(Association table " + acc +
             ": it is a folder, not a file; it was left unchanged)"},
        {Thrown(StoreError("Association table " + gone + ": the file does not exist", gone)),
         "Ошибка таблицы ассоциаций " + gone + ": файл не найден.\n(Association table " + gone +
             ": the file does not exist)"},
        {Thrown(StoreError("Association table " + acc + ": the file is not an SQLite association table")),
         "Ошибка таблицы ассоциаций " + acc +
             ": файл поврежден или не является таблицей ассоциаций.\n"
             "(Association table " +
             acc + ": the file is not an SQLite association table)"},
        // The settings file is only ever written.
        {Thrown(SettingsError("Unable to write to " + places.settingsFile)),
         "Не удалось сохранить настройки в файл " + places.settingsFile +
             ": файл или его папка недоступны для записи.\n(Unable to write to " + places.settingsFile + ")"},
        // Spreadsheets: the template, or the output file the window saves.
        {Thrown(SpreadsheetError(places.templateFile + ": there is no sheet 2")),
         "Не удалось заполнить отчет по шаблону " + places.templateFile +
             ": шаблон поврежден или не подходит для отчета.\n(" + places.templateFile +
             ": there is no sheet 2)"},
        {Thrown(SpreadsheetError(
             out + ": cannot create a file in " + (t.path() / "out").string() + " (Permission denied)", out)),
         "Не удалось сохранить отчет в файл " + out + ": нет прав на доступ к файлу.\n(" + out +
             ": cannot create a file in " + (t.path() / "out").string() + " (Permission denied))"},
        // Counting, dates and ranges.
        {Thrown(OverflowError(category + ": the play count of song 7 overflows a 32-bit integer", category)),
         "Переполнение при подсчете по таблице " + category +
             ": число не помещается в отведенные для него разряды.\n(" + category +
             ": the play count of song 7 overflows a 32-bit integer)"},
        {Thrown(DateError("The report date is not valid: month 0, year 2025")),
         "Неверная дата отчета: проверьте месяц и год.\n(The report date is not valid: month 0, year 2025)"},
        {Thrown(RangeError("Duration of 1e+300 s is out of range")),
         "Значение вне допустимого диапазона.\n(Duration of 1e+300 s is out of range)"},
        // Anything else.
        {Thrown(Error("The report run was started without a song array.")),
         "Ошибка выполнения.\n(The report run was started without a song array.)"},
        {Thrown(fs::filesystem_error("cannot read", fs::path(gone),
                                     std::make_error_code(std::errc::permission_denied))),
         "Ошибка при работе с файлом " + gone + ": нет прав на доступ к файлу.\n(" +
             fs::filesystem_error("cannot read", fs::path(gone),
                                  std::make_error_code(std::errc::permission_denied))
                 .what() +
             ")"},
        {Thrown(std::bad_alloc()), std::string("Недостаточно памяти.\n(") + std::bad_alloc().what() + ")"},
        {Thrown(std::runtime_error("plain")), "Непредвиденная ошибка.\n(plain)"},
        {std::make_exception_ptr(42), "Непредвиденная ошибка."},
    };
    // WindowErrorText takes the exception_ptr and the places; no error is rethrown by the test
    // itself.
    for (const Case& c : cases)
        EXPECT_EQ(WindowErrorText(c.error, places), c.shown);
}

// Errors raised by the reader, the association table and the period carry
// their cause in both languages: the window shows the Russian one, the
// command line's text (what()) stays English.
TEST(WindowErrorText, TheCauseOfAKnownKindIsRussian)
{
    testing::TempFolder t;
    ErrorPlaces places;
    places.schedulerFolder = t.path().string();
    places.associationTable = (t.path() / "velt-report.db").string();
    // velt-report.db, at places.associationTable, is never created.
    places.templateFile = Existing(t / "VELT_Report.xltx");
    const std::string empty = Existing(t / "Song.DB");
    // Existing made Song.DB with one byte; it is now rewritten empty, so Table::open meets a file
    // of 0 bytes.
    testing::WriteBytes(t / "Song.DB", "");
    // acc.db is a folder, so LoadAccTable is given a directory where a file belongs.
    fs::create_directory(t.path() / "acc.db");
    struct Case {
        std::function<void()> run;
        // The English text is what() on the command line; an empty one skips that comparison.
        std::string english; // empty: not compared
        std::string shown;
    };
    // For LoadAccTable the headline names places.associationTable, which does not exist, and says
    // the file was not found. The cause in parentheses names acc.db.
    const Case cases[] = {
        {[] { (void)MonthPeriod(2024, 13); },
         "The report month is not valid: month 13, year 2024 (the month must be 1 to 12 and the year 1 to "
         "9999).",
         "Неверная дата отчета: проверьте месяц и год.\n(Неверный месяц отчета: месяц 13, год 2024 (месяц "
         "должен быть "
         "от 1 до 12, год от 1 до 9999).)"},
        {[&] { (void)db::Table::open(empty); },
         "Song.DB: the file is empty (0 bytes); another program may be writing it, so trying again may help",
         "Не удалось прочитать таблицу планировщика " + empty +
             ": таблица повреждена или имеет неизвестный формат.\n(Song.DB: файл пуст (0 байт); возможно, "
             "его "
             "сейчас записывает другая программа, и повторная попытка поможет)"},
        {[&] { (void)excel::Workbook::FromBytes("plain text", places.templateFile); },
         places.templateFile +
             ": not a spreadsheet (neither an Excel workbook or template nor a zip package)",
         "Не удалось заполнить отчет по шаблону " + places.templateFile +
             ": шаблон поврежден или не подходит для отчета.\n(" + places.templateFile +
             ": это не таблица (ни книга или шаблон Excel, ни архив zip))"},
        {[&] { (void)LoadAccTable((t.path() / "acc.db").string()); }, "",
         "Ошибка таблицы ассоциаций " + places.associationTable + ": файл не найден.\n(Таблица ассоциаций " +
             (t.path() / "acc.db").string() +
             ": файл не является таблицей ассоциаций SQLite; он оставлен без изменений)"},
    };
    for (const Case& c : cases) {
        std::exception_ptr thrown;
        try {
            c.run();
        } catch (const Error& e) {
            if (!c.english.empty()) {
                EXPECT_EQ(e.what(), c.english);
            }
            // current_exception keeps the thrown type, so WindowErrorText sees the derived error,
            // not a copy of the base.
            thrown = std::current_exception();
        }
        // "thrown" stays null when run returns without throwing, and this stops the case before
        // WindowErrorText is called.
        ASSERT_TRUE(thrown);
        EXPECT_EQ(WindowErrorText(thrown, places), c.shown);
    }
}

TEST(WindowErrorText, ErrorsKeepTheirPathThroughCopies)
{
    const TableError e("Song.DB: damaged", "/x/Song.DB");
    const Error& base = e;
    // The copy through a reference to the base keeps the path as well as the message.
    const Error copy = base;
    EXPECT_EQ(copy.path(), "/x/Song.DB");
    // A TableError built without a path has an empty one.
    EXPECT_EQ(TableError("Song.DB: damaged").path(), "");
    EXPECT_STREQ(copy.what(), "Song.DB: damaged");
}

} // namespace
} // namespace velt
