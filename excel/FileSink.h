#pragma once
// The sink that saves the finished workbook to one file named in advance.
#include "excel/WorkbookSink.h"

#include "support/Parallel.h"

#include <filesystem>
#include <memory>

namespace velt::excel {

class FileSink final : public IWorkbookSink {
  public:
    // Without overwrite a name that is taken (even by a link that leads
    // nowhere) is refused; with it only a regular file, or the regular file
    // a link leads to, is replaced (see Workbook::save).
    FileSink(std::filesystem::path path, bool overwrite = false);

    // Saves through a temporary file beside the target, which is removed
    // when the save fails; velt::SpreadsheetError names the file, and the
    // file that was there is kept. The workbook's bytes are made here; the
    // file is written on another core, ended by settle() (or the sink's end).
    void show(Workbook& wb) override;
    void settle() override;
    ~FileSink() override;

    bool written() const { return written_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    bool overwrite_ = false;
    bool written_ = false;
    std::unique_ptr<BackgroundTask> writing_;
};

} // namespace velt::excel
