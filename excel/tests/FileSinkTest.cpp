// The file sink: an existing file is kept unless overwriting is asked for,
// and nothing but the chosen file is left in its folder.
#include "excel/FileSink.h"
#include "excel/Workbook.h"
#include "support/Error.h"
#include "tests/support/SpreadsheetTools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace velt::excel {
namespace {

using namespace velt::testing;

TEST(FileSink, ExistingFileIsKeptUnlessOverwriting)
{
    TempFolder dir;
    auto wb = Workbook::FromTemplate(ReportTemplate());
    std::ofstream(dir / "taken.xlsx") << "keep me";
    FileSink refuse(dir / "taken.xlsx");
    EXPECT_THROW(refuse.show(*wb), SpreadsheetError);
    EXPECT_FALSE(refuse.written());
    {
        // Closed before the forced save: on Windows a file held open cannot be replaced.
        std::ifstream in(dir / "taken.xlsx");
        std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, "keep me");
    }
    FileSink force(dir / "taken.xlsx", true);
    force.show(*wb);
    EXPECT_TRUE(force.written());
    // Nothing but the chosen file was left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

} // namespace
} // namespace velt::excel
