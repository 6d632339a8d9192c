/*
 * Turns an error kind and its arguments into finished text in either language. A table built from
 * the same kind list as the ErrorKind enum gives each kind its name and two patterns.
 * FormatErrorText fills a pattern's placeholders, ErrorMessage::text picks the pattern for the
 * language asked, and ErrorArg::SystemError attaches a Russian text to the commonest error
 * numbers.
 */
#include "support/ErrorKind.h"

#include <cerrno>
#include <system_error>

namespace velt {

namespace {

// Entry 0 is Text and the rest follow the macro's order, as the enum does, so a kind's numeric
// value indexes its own entry.
constexpr ErrorKindInfo kKinds[] = {{"Text", "{1}", "{1}"},
#define VELT_ERROR_KIND_INFO(name, english, russian) {#name, english, russian},
                                    VELT_ERROR_KINDS(VELT_ERROR_KIND_INFO)
#undef VELT_ERROR_KIND_INFO
};
static_assert(std::size(kKinds) == static_cast<std::size_t>(ErrorKind::Count));

} // namespace

const ErrorKindInfo& ErrorKindTexts(ErrorKind kind)
{
    const auto i = static_cast<std::size_t>(kind);
    // A value outside the table, such as Count itself, falls back to entry 0, whose pattern "{1}"
    // gives back the first argument unchanged.
    return kKinds[i < std::size(kKinds) ? i : 0];
}

ErrorArg::ErrorArg(const ErrorMessage& nested)
    : english_(nested.english()), russian_(nested.russian()), hasRussian_(true)
{
}

ErrorArg ErrorArg::SystemError(int errnum)
{
    struct Known {
        int errnum;
        const char* russian;
    };
    static constexpr Known known[] = {
        {ENOENT, "нет такого файла или папки"},
        {EACCES, "нет прав на доступ"},
        {EPERM, "операция не разрешена"},
        {EISDIR, "это папка"},
        {ENOTDIR, "часть пути не является папкой"},
        {EROFS, "файловая система только для чтения"},
        {ENOSPC, "на диске нет места"},
        {EIO, "ошибка ввода-вывода"},
        {ELOOP, "слишком много символических ссылок"},
        {ENAMETOOLONG, "слишком длинное имя"},
        {EMFILE, "открыто слишком много файлов"},
        {ENFILE, "открыто слишком много файлов"},
        {EBUSY, "устройство или файл заняты"},
        {ETXTBSY, "файл занят"},
        {EFBIG, "файл слишком велик"},
#ifdef EDQUOT
        {EDQUOT, "превышена квота диска"},
#endif
    };
    // Numbers missing from the list below, and every number when English is asked, get this system
    // text.
    const std::string english = std::generic_category().message(errnum);
    for (const Known& k : known)
        if (k.errnum == errnum)
            return Both(english, k.russian);
    return ErrorArg(english);
}

std::string FormatErrorText(std::string_view pattern, const ErrorArgs& args, ErrorLanguage language)
{
    std::string out;
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Only one digit is recognised, so "{10}" is copied as it stands.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
            pattern[i + 2] == '}') {
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (n < args.size()) {
                out += args[n].text(language);
                // With the loop's own increment, this skips all three characters of the
                // placeholder.
                i += 2;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

std::string ErrorMessage::text(ErrorLanguage language) const
{
    const ErrorKindInfo& info = ErrorKindTexts(kind_);
    return FormatErrorText(language == ErrorLanguage::Russian ? info.russian : info.english, args_, language);
}

} // namespace velt
