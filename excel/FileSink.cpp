/*
 * Saves a workbook to a fixed path and marks it written only after the save returns.
 */
#include "excel/FileSink.h"

#include "excel/Workbook.h"

#include <utility>

namespace velt::excel {

FileSink::FileSink(std::filesystem::path path, bool overwrite) : path_(std::move(path)), overwrite_(overwrite)
{
}

void FileSink::show(Workbook& wb)
{
    wb.save(path_, overwrite_);
    written_ = true;
}

} // namespace velt::excel
