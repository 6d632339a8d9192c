// libFuzzer target: any bytes as a Paradox table. Every failure must be a
// TableError; the sanitizers catch the rest.
//
// An input that starts with "VMB1" and a 4-byte little-endian length L is a
// table and its blob file: the next L bytes are the .DB, the rest the .MB.
// Any other input is a .DB alone (no .MB).
#include "db/Paradox.h"
#include "db/ParadoxJson.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string db(reinterpret_cast<const char*>(data), size);
    std::optional<std::string> mb;
    if (size >= 8 && std::memcmp(data, "VMB1", 4) == 0) {
        const std::size_t n = static_cast<std::size_t>(data[4]) | static_cast<std::size_t>(data[5]) << 8 |
                              static_cast<std::size_t>(data[6]) << 16 |
                              static_cast<std::size_t>(data[7]) << 24;
        const std::size_t dbSize = n < size - 8 ? n : size - 8;
        db = std::string(reinterpret_cast<const char*>(data) + 8, dbSize);
        mb = std::string(reinterpret_cast<const char*>(data) + 8 + dbSize, size - 8 - dbSize);
    }
    try {
        velt::db::OpenOptions o;
        o.scanAttempts = 1;
        const auto t = velt::db::Table::openMemory(std::move(db), "fuzz.DB", o, std::move(mb));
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
