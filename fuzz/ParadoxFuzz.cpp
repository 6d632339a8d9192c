// libFuzzer target: any bytes as a Paradox table. Every failure must be a
// TableError; the sanitizers catch the rest.
#include "db/Paradox.h"
#include "db/ParadoxJson.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        velt::db::OpenOptions o;
        o.scanAttempts = 1;
        const auto t =
            velt::db::Table::openMemory(std::string(reinterpret_cast<const char*>(data), size), "fuzz.DB", o);
        std::ostringstream out;
        t.scan([&](const velt::db::Row& r) {
            velt::db::WriteRowJson(out, t, r, nullptr);
            for (int c = 0; c < static_cast<int>(t.fields().size()); ++c) {
                try {
                    (void)r.integer(c);
                    (void)r.number(c);
                } catch (const velt::TableError&) {
                }
            }
        });
    } catch (const velt::TableError&) {
    }
    return 0;
}
