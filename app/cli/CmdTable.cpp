// velt-report table [--encoding NAME] FILE
// Prints a Paradox table as JSON Lines, one object per live record in
// data-block order (see db/ParadoxJson.h for the form of each value).
#include "app/cli/Cli.h"
#include "db/Paradox.h"
#include "db/ParadoxJson.h"
#include "support/Error.h"
#include "support/Text.h"

#include <memory>
#include <ostream>
#include <sstream>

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
    try {
        std::unique_ptr<SingleByteCodePage> decoder;
        if (!encoding.empty())
            decoder = std::make_unique<SingleByteCodePage>(encoding);
        const db::Table table = db::Table::open(file);
        // Rows go to a buffer first: a table that turns out damaged half-way
        // prints nothing but the error.
        std::ostringstream buf;
        table.scan([&](const db::Row& row) {
            db::WriteRowJson(buf, table, row, decoder.get());
            buf << '\n';
        });
        out << buf.str();
        out.flush();
        return 0;
    } catch (const Error& e) {
        err << e.what() << "\n";
        return 1;
    }
}

} // namespace velt::cli
