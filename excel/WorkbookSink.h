#pragma once
// Where a finished workbook goes when the automation layer shows it
// (Show_Excel). The engine does not know what a caller does with it: the
// window writes it to a new file and opens it, the command line saves it
// where it was asked to.
namespace velt::excel {

class Workbook;

class IWorkbookSink {
  public:
    virtual ~IWorkbookSink() = default;
    // Takes the workbook that was just made visible; may save it. An error
    // (velt::SpreadsheetError when it cannot be written) reaches the caller
    // of Show_Excel.
    virtual void show(Workbook& wb) = 0;
    // Called once the workbook shown has been let go: a sink that goes on
    // with its work on another core (writing the file while the workbook's
    // memory is given back) ends it here. Its error reaches the caller of
    // Show_Excel as one of show() would.
    virtual void settle() {}
};

} // namespace velt::excel
