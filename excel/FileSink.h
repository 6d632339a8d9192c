#pragma once
// The sink that saves the finished workbook to one file named in advance.
#include "excel/WorkbookSink.h"

#include <filesystem>

namespace velt::excel {

class FileSink final : public IWorkbookSink {
  public:
    // Without overwrite a name that is taken (even by a link that leads
    // nowhere) is refused; with it only a regular file, or the regular file
    // a link leads to, is replaced (see Workbook::save).
    FileSink(std::filesystem::path path, bool overwrite = false);

    // Saves through a temporary file beside the target, which is removed
    // when the save fails; velt::SpreadsheetError names the file, and the
    // file that was there is kept. The workbook's bytes go into the file as
    // they are made (Workbook::save), so the save has ended when this returns.
    void show(Workbook& wb) override;

    bool written() const { return written_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    bool overwrite_ = false;
    bool written_ = false;
};

} // namespace velt::excel
