#include "excel/FileSink.h"

#include "excel/Workbook.h"

#include <utility>

namespace velt::excel {

FileSink::FileSink(std::filesystem::path path, bool overwrite) : path_(std::move(path)), overwrite_(overwrite)
{
}

void FileSink::show(Workbook& wb)
{
    settle(); // one file at a time
    writing_ = std::make_unique<BackgroundTask>(
        [bytes = wb.bytesFor(path_), this] { SaveBytes(path_, bytes, overwrite_); });
}

void FileSink::settle()
{
    if (!writing_)
        return;
    const std::unique_ptr<BackgroundTask> writing = std::move(writing_);
    writing->wait();
    written_ = true;
}

FileSink::~FileSink() = default; // a write not settled is joined, its error dropped

} // namespace velt::excel
