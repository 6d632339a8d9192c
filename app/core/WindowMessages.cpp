/*
 * Turns anything an event of the window threw into the Russian text of its error box.
 * WindowErrorText rethrows the error and picks a sentence by its kind. The sentence names the
 * error's own file, or the one ErrorPlaces gives for that kind. ReadCause or WriteCause adds the
 * cause, and WithDetail appends the error's own text in parentheses. Handlers are tried in the
 * order written, so a kind must stay before any kind it derives from, or the more general sentence
 * would win. Only Missing touches the file system.
 */
#include "app/core/WindowMessages.h"

#include "db/Paradox.h"
#include "support/Error.h"
#include "support/NativePath.h"

#include <filesystem>
#include <new>
#include <string_view>

namespace velt {

namespace fs = std::filesystem;

namespace {

// Causes that the technical texts (SQLite's and the system's own wording)
// state in a fixed form, and what they mean to the user.
std::string KnownCause(std::string_view what)
{
    // english is searched for as a substring of the technical text; russian is the cause put into
    // the sentence.
    struct Known {
        std::string_view english;
        const char* russian;
    };
    // Several English wordings, SQLite's and the system's, map to one cause; the first entry found
    // in the text wins.
    static constexpr Known known[] = {
        {"database is locked", "файл занят другой программой"},
        {"database table is locked", "файл занят другой программой"},
        {"readonly database", "файл защищен от записи"},
        {"Read-only file system", "файл защищен от записи"},
        {"Permission denied", "нет прав на доступ к файлу"},
        {"disk is full", "на диске нет места"},
        {"No space left on device", "на диске нет места"},
        {"is a folder, not a file", "на месте файла находится папка"},
        {"Is a directory", "на месте файла находится папка"},
        {"database disk image is malformed", "файл поврежден"},
        {"the file is damaged", "файл поврежден"},
    };
    // Case-sensitive substring match. For example "attempt to write a readonly database" contains
    // "readonly database" and gives "файл защищен от записи".
    for (const Known& k : known)
        if (what.find(k.english) != std::string_view::npos)
            return k.russian;
    // Empty when no wording matches; the callers then use their own fallback cause.
    return {};
}

// True only for a non-empty path that the check reports as absent without error. A check that
// fails (for example on access rights) counts as not missing, so the cause comes from the text
// instead.
bool Missing(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && !fs::exists(PathFromUtf8(path), ec) && !ec;
}

// The cause of a failed read of `path`: a missing file, a cause the
// technical text states, or what such a failure usually means.
std::string ReadCause(const std::string& path, std::string_view what, const char* otherwise)
{
    // A missing file outranks whatever the technical text says.
    if (Missing(path))
        return "файл не найден";
    std::string known = KnownCause(what);
    return known.empty() ? otherwise : known;
}

// No missing-file test here: a file being written need not exist yet.
std::string WriteCause(std::string_view what, const char* otherwise)
{
    std::string known = KnownCause(what);
    return known.empty() ? otherwise : known;
}

// Without technical text the sentence stands alone, with no empty parentheses.
std::string WithDetail(std::string sentence, std::string_view what)
{
    if (!what.empty()) {
        sentence += "\n(";
        sentence += what;
        sentence += ")";
    }
    return sentence;
}

std::string PathOr(const Error& e, const std::string& fallback)
{
    return e.path().empty() ? fallback : e.path();
}

} // namespace

// Rethrowing is how the stored exception's type is matched against the handlers below.
std::string WindowErrorText(const std::exception_ptr& error, const ErrorPlaces& places)
{
    try {
        std::rethrow_exception(error);
    } catch (const db::TableChangedError& e) {
        // With no path the sentence reads "Таблица планировщика …", so it still names the table.
        const std::string table = e.path().empty() ? std::string("планировщика") : e.path();
        return WithDetail(
            "Таблица " + table +
                " изменилась во время чтения: планировщик сейчас записывает ее. Повторите попытку "
                "немного позже.",
            e.russian());
    } catch (const TableError& e) {
        // With no path the error is taken to be about the scheduler folder, named only when the
        // window knows it.
        if (e.path().empty()) {
            const std::string where =
                places.schedulerFolder.empty() ? "" : " в папке " + places.schedulerFolder;
            return WithDetail("Не удалось прочитать таблицы планировщика" + where +
                                  ": таблица повреждена или имеет неизвестный формат.",
                              e.russian());
        }
        return WithDetail(
            "Не удалось прочитать таблицу планировщика " + e.path() + ": " +
                ReadCause(e.path(), e.what(), "таблица повреждена или имеет неизвестный формат") + ".",
            e.russian());
    } catch (const StoreError& e) {
        const std::string path = PathOr(e, places.associationTable);
        return WithDetail(
            "Ошибка таблицы ассоциаций " + path + ": " +
                ReadCause(path, e.what(), "файл поврежден или не является таблицей ассоциаций") + ".",
            e.russian());
    } catch (const SettingsError& e) {
        return WithDetail("Не удалось сохранить настройки в файл " + PathOr(e, places.settingsFile) + ": " +
                              WriteCause(e.what(), "файл или его папка недоступны для записи") + ".",
                          e.russian());
    } catch (const SpreadsheetError& e) {
        // A spreadsheet error about a file other than the template is about the report being
        // written. One with no path, or with the template's, is a failed read of the template.
        if (!e.path().empty() && e.path() != places.templateFile)
            return WithDetail("Не удалось сохранить отчет в файл " + e.path() + ": " +
                                  WriteCause(e.what(), "файл или его папка недоступны для записи") + ".",
                              e.russian());
        const std::string path = PathOr(e, places.templateFile);
        return WithDetail("Не удалось заполнить отчет по шаблону " + path + ": " +
                              ReadCause(path, e.what(), "шаблон поврежден или не подходит для отчета") + ".",
                          e.russian());
    } catch (const OverflowError& e) {
        if (e.path().empty())
            return WithDetail("Переполнение при подсчете: число не помещается в отведенные для него разряды.",
                              e.russian());
        return WithDetail("Переполнение при подсчете по таблице " + e.path() +
                              ": число не помещается в отведенные для него разряды.",
                          e.russian());
    } catch (const DateError& e) {
        return WithDetail("Неверная дата отчета: проверьте месяц и год.", e.russian());
    } catch (const RangeError& e) {
        return WithDetail("Значение вне допустимого диапазона.", e.russian());
    } catch (const Error& e) {
        if (e.path().empty())
            return WithDetail("Ошибка выполнения.", e.russian());
        return WithDetail("Ошибка при работе с файлом " + e.path() + ".", e.russian());
    } catch (const fs::filesystem_error& e) {
        if (e.path1().empty())
            return WithDetail("Ошибка при работе с файлами.", e.what());
        // The cause comes from the system's message for the error code, the detail from the
        // exception's full text.
        return WithDetail("Ошибка при работе с файлом " + Utf8FromPath(e.path1()) + ": " +
                              WriteCause(e.code().message(), "операция не выполнена") + ".",
                          e.what());
    } catch (const std::bad_alloc& e) {
        return WithDetail("Недостаточно памяти.", e.what());
    } catch (const std::exception& e) {
        return WithDetail("Непредвиденная ошибка.", e.what());
    } catch (...) {
        // An object that is not a std::exception has no text to show as detail.
        return "Непредвиденная ошибка.";
    }
}

} // namespace velt
