// The zip writer writing into the file as the parts are compressed: entries
// made side by side reach the file in their order, each local header patched
// with its checksum and sizes once its bytes are written, and the archive
// reads back with libzip and with Python's zipfile; an entry that fails
// stops the ones waiting behind it instead of leaving them waiting; a sheet
// of many rows streamed in pieces into a saved file comes back whole.
#include "excel/ZipWriter.h"
#include "excel/StreamedRows.h"
#include "excel/Workbook.h"
#include "support/Error.h"
#include "support/Parallel.h"
#include "support/SafeSave.h"
#include "tests/support/SpreadsheetTools.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velt::excel {
namespace {

using namespace velt::testing;

// Bytes that hardly compress, so that an entry's compressed bytes outgrow
// what an entry ahead of its turn may hold.
std::string Noise(std::size_t size, std::uint32_t seed)
{
    std::string s;
    s.reserve(size);
    for (std::uint32_t x = seed; s.size() < size;) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        s += static_cast<char>(x);
    }
    return s;
}

class FileOutput final : public ZipOutput {
  public:
    explicit FileOutput(SafeSave& file) : file_(file) {}
    void write(std::string_view bytes) override { file_.write(bytes); }
    void writeAt(std::uint64_t offset, std::string_view bytes) override { file_.writeAt(offset, bytes); }

  private:
    SafeSave& file_;
};

// Python's zipfile: no damaged entry, and each local header's checksum and
// sizes the central directory's.
std::string PythonCheck(const std::filesystem::path& zip)
{
    return Capture("/usr/bin/python3 -c \"import sys, struct, zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[1])\n"
                   "f = open(sys.argv[1], 'rb')\n"
                   "same = []\n"
                   "for i in z.infolist():\n"
                   "    f.seek(i.header_offset)\n"
                   "    h = struct.unpack('<IHHHHHIII', f.read(26))\n"
                   "    same.append(h[0] == 0x04034b50 and h[6:] == (i.CRC, i.compress_size, i.file_size))\n"
                   "print(z.testzip(), all(same), len(same))\" '" +
                   zip.string() + "' 2>&1");
}

TEST(ZipWriter, EntriesMadeSideBySideReachTheFileInOrder)
{
    TempFolder dir;
    const std::size_t big = ZipWriter::kHeldAhead + (3u << 20);
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", "<Types/>"},  {"xl/first.bin", Noise(big, 7)},
        {"xl/second.bin", Noise(big, 11)},    {"xl/small.xml", "<a>текст</a>"},
        {"xl/third.bin", Noise(1u << 20, 5)}, {"xl/empty.xml", ""},
    };
    std::vector<std::string> names;
    for (const auto& p : parts)
        names.push_back(p.first);
    {
        SafeSave file(dir / "out.zip", Existing::Refuse);
        FileOutput out(file);
        ZipWriter zip("out.zip", names, out);
        std::vector<std::function<void()>> tasks;
        for (std::size_t i = 0; i < parts.size(); ++i)
            tasks.emplace_back([&zip, &parts, i] {
                zip.write(i, [&text = parts[i].second](PartCompressor& c) {
                    for (std::size_t at = 0; at < text.size(); at += 4093) { // pieces as rows come
                        c.text().append(text, at, 4093);
                        c.pass();
                    }
                });
            });
        RunTasks(tasks, 4);
        zip.finish();
        file.commit();
    }
    const std::string bytes = ReadBytes(dir / "out.zip");
    const ZipEntryList back = ZipEntries(bytes);
    ASSERT_EQ(back.size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(back[i].first, parts[i].first);
        EXPECT_TRUE(back[i].second == parts[i].second) << parts[i].first;
    }
    // libzip's consistency check compares the local headers with the central ones.
    EXPECT_NO_THROW(Package::Read(bytes, "out.zip", PackageLimits{}));
    if (HaveProgram("/usr/bin/python3")) {
        EXPECT_EQ(PythonCheck(dir / "out.zip"), "None True 6\n");
    }
}

// An entry that fails while the ones after it wait for their turn: the run
// ends with its error, not theirs, and nothing waits for ever.
TEST(ZipWriter, AFailedEntryStopsTheOnesWaitingBehindIt)
{
    const std::string noise = Noise(ZipWriter::kHeldAhead + (2u << 20), 3);
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "fails before writing" : "fails after a part of its bytes");
        ZipBuffer out;
        ZipWriter zip("book.xlsx", {"a.xml", "b.bin", "c.bin"}, out);
        std::vector<std::function<void()>> tasks = {
            [&] {
                zip.write(0, [&](PartCompressor& c) {
                    if (!early)
                        c.add(noise.substr(0, 3u << 20));
                    throw SpreadsheetError("sheet a: refused");
                });
            },
            [&] { zip.write(1, [&](PartCompressor& c) { c.add(noise); }); },
            [&] { zip.write(2, [&](PartCompressor& c) { c.add(noise); }); },
        };
        try {
            RunTasks(tasks, 3);
            ADD_FAILURE() << "written";
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(std::string(e.what()), "sheet a: refused");
        }
    }
}

// A sheet of many rows streamed a row at a time into the saved file: every
// row comes back, and other readers take the file.
TEST(ZipWriter, ASheetStreamedInPiecesIntoTheFileComesBackWhole)
{
    TempFolder dir;
    constexpr std::int32_t kRows = 299999;
    auto wb = Workbook::Blank();
    Worksheet& ws = wb->sheet(0);
    ws.streamed.extent = {1, 1, kRows, 2};
    ws.streamed.write = [](RowWriter& out) {
        for (std::int32_t r = 1; r <= kRows; ++r) {
            out.beginRow(r);
            out.number(1, r, 0);
            out.text(2, "Исполнение " + std::to_string(std::int64_t{r} * 7919 % 100003), 0);
            out.endRow();
        }
    };
    wb->save(dir / "rows.xlsx");
    const std::string bytes = ReadBytes(dir / "rows.xlsx");
    EXPECT_EQ(bytes.size(), wb->saveToBuffer().size()); // the same archive, held or not
    const auto back = Workbook::FromBytes(bytes, "rows.xlsx");
    const Worksheet& read = back->sheet(0);
    ASSERT_EQ(read.rows.size(), static_cast<std::size_t>(kRows));
    for (const std::int32_t r : {1, 2, 65536, 123457, kRows}) {
        EXPECT_EQ(CellText(read, back->strings(), r, 1), std::to_string(r));
        EXPECT_EQ(CellText(read, back->strings(), r, 2),
                  "Исполнение " + std::to_string(std::int64_t{r} * 7919 % 100003));
    }
    if (HaveProgram("/usr/bin/python3")) {
        EXPECT_EQ(PythonCheck(dir / "rows.xlsx").substr(0, 10), "None True ");
    }
}

} // namespace
} // namespace velt::excel
