// velt-report table [--encoding NAME] FILE
// Prints a Paradox table as JSON Lines, one object per live record in
// data-block order (see db/ParadoxJson.h for the form of each value), as the
// rows are read. Warnings (a header record count that disagrees with the
// data blocks) go to stderr; the exit code is 0 when every row reached the
// output, non-zero with a message on stderr otherwise.
#include "app/cli/Cli.h"
#include "db/Paradox.h"
#include "db/ParadoxJson.h"
#include "support/Error.h"
#include "support/Text.h"

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace velt::cli {

int RunTable(const Args& args, std::ostream& out, std::ostream& err)
{
    std::string encoding, file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--encoding") {
            if (i + 1 >= args.size()) {
                err << "table: --encoding needs a code page name (for example CP1251)\n";
                return 2;
            }
            encoding = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            err << "table: unknown option " << args[i] << "\n";
            return 2;
        } else if (file.empty()) {
            file = args[i];
        } else {
            err << "table: more than one file given\n";
            return 2;
        }
    }
    if (file.empty()) {
        err << "Usage: velt-report table [--encoding NAME] FILE\n";
        return 2;
    }
    // Thrown from inside the scan to stop it once the output is lost.
    struct OutputLost {};
    // Rows are written as they are read, gathered in pieces of a fixed size:
    // memory stays the same whatever the table's size. A table found
    // damaged (or changed) half-way has printed the rows before the damage;
    // the message and the exit code say that the dump is cut short.
    constexpr std::size_t kPiece = 64 * 1024;
    std::ostringstream piece;
    std::size_t whole = 0; // bytes of the piece that end a row
    std::string why;
    auto writePiece = [&] {
        const bool arrived = WriteOutput(out, piece.view().substr(0, whole), why);
        piece.str(std::string());
        whole = 0;
        return arrived;
    };
    auto outputFailed = [&] {
        err << "table: writing the output failed" << (why.empty() ? std::string() : " (" + why + ")") << "\n";
        return 1;
    };
    try {
        std::unique_ptr<SingleByteCodePage> decoder;
        if (!encoding.empty())
            decoder = std::make_unique<SingleByteCodePage>(encoding);
        const db::Table table = db::Table::open(file);
        const db::ScanReport report = table.scan([&](const db::Row& row) {
            db::WriteRowJson(piece, table, row, decoder.get());
            piece << '\n';
            whole = piece.view().size();
            if (whole >= kPiece && !writePiece())
                throw OutputLost{};
        });
        if (!writePiece())
            return outputFailed();
        for (const std::string& warning : report.warnings)
            err << "warning: " << warning << "\n";
        return 0;
    } catch (const OutputLost&) {
        return outputFailed();
    } catch (const Error& e) {
        if (!writePiece())
            outputFailed();
        err << e.what() << "\n";
        return 1;
    }
}

} // namespace velt::cli
