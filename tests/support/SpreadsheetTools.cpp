/*
 * Helpers for spreadsheet tests. They find the source tree's test data and report template, detect
 * and run LibreOffice and Python with openpyxl, capture what those print, and parse LibreOffice's
 * CSV export into one table per sheet. They also build, read and patch zip packages of workbook
 * parts in memory. In one typical path LibreOfficeSheets runs Capture, splits each exported file
 * with SplitCsvLine, and the test reads cells with At. In another, TemplateEntries unpacks the
 * template, EntryBytes and AddRelationships edit its parts, and MakeZip packs them again.
 */
#include "tests/support/SpreadsheetTools.h"

#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace velt::testing {

// The path is built from VELT_SOURCE_DIR, so it points into the source tree whatever the working
// folder is.
std::filesystem::path DataDir()
{
    return std::filesystem::path(VELT_SOURCE_DIR) / "excel" / "tests" / "data";
}

std::filesystem::path ReportTemplate()
{
    return std::filesystem::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx";
}

bool HaveProgram(const char* path)
{
#ifdef _WIN32
    // The Windows build's tests run under wine: the build machine's programs
    // (LibreOffice, Python) are not theirs to start.
    (void)path;
    return false;
#else
    // Returns true only when the file exists and this process may execute it.
    return ::access(path, X_OK) == 0;
#endif
}

bool HaveSoffice()
{
    return HaveProgram("/usr/bin/soffice");
}

bool HaveOpenpyxl()
{
    // python3 is checked first, so system() never runs a missing interpreter; exit status 0 means
    // openpyxl imported, and all output is discarded.
    return HaveProgram("/usr/bin/python3") &&
           std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0;
}

// Runs cmd through the shell and returns all it wrote to standard output. A failed popen returns
// an empty string and leaves *status untouched. Otherwise status gets pclose's raw result, a wait
// status on POSIX rather than a plain exit code.
std::string Capture(const std::string& cmd, int* status)
{
    std::string out;
#ifdef _WIN32
    // "rb" keeps the Windows C runtime from translating line endings.
    FILE* p = ::_popen(cmd.c_str(), "rb");
#else
    FILE* p = ::popen(cmd.c_str(), "r");
#endif
    if (!p)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
#ifdef _WIN32
    const int rc = ::_pclose(p);
#else
    const int rc = ::pclose(p);
#endif
    if (status)
        *status = rc;
    return out;
}

// Each quote outside quotes opens a quoted run, where commas are kept and a doubled quote gives
// one literal quote. For example a,"b,""c""" gives the cells a and b,"c".
std::vector<std::string> SplitCsvLine(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cur;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                cur += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                cur += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last cell is pushed after the loop, so an empty line gives one empty cell and a trailing
    // comma gives a final empty cell.
    cells.push_back(cur);
    return cells;
}

std::map<std::string, CsvTable> LibreOfficeSheets(const std::filesystem::path& workbook,
                                                  const std::filesystem::path& work, std::string* log,
                                                  bool asShown)
{
    const auto out = work / "csv";
    // The profile under work keeps the run apart from the user's own LibreOffice profile; asShown
    // sets one of the CSV filter's options.
    std::filesystem::create_directories(out);
    // The locale is pinned: LibreOffice writes times and numbers in the
    // locale's own form, and the tests compare those texts.
    const std::string cmd = "cd '" + work.string() +
                            "' && LC_ALL=C.UTF-8 /usr/bin/soffice -env:UserInstallation=file://" +
                            (work / "lo-profile").string() +
                            " --headless --norestore --convert-to "
                            "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true," +
                            (asShown ? "true" : "false") +
                            ",false,false,-1' "
                            "--outdir '" +
                            out.string() + "' '" + workbook.string() + "' 2>&1";
    const std::string text = Capture(cmd);
    if (log)
        *log = text;
    std::map<std::string, CsvTable> sheets;
    // The code takes each exported file's name as the workbook stem, a hyphen and the sheet name,
    // so for report.xlsx the file report-Summary.csv becomes sheet Summary; files without that
    // prefix are skipped.
    const std::string stem = workbook.stem().string() + "-";
    for (const auto& e : std::filesystem::directory_iterator(out)) {
        std::string name = e.path().stem().string();
        if (name.rfind(stem, 0) != 0)
            continue;
        name = name.substr(stem.size());
        std::ifstream in(e.path());
        std::string line;
        // The sheet gets an entry even when its file has no lines.
        auto& rows = sheets[name];
        while (std::getline(in, line))
            rows.push_back(SplitCsvLine(line));
    }
    return sheets;
}

std::string At(const CsvTable& t, int row, int col)
{
    // Row and column are 1-based, and any position outside the table reads as an empty string, the
    // same as an empty cell.
    if (row < 1 || static_cast<std::size_t>(row) > t.size())
        return {};
    const auto& r = t[static_cast<std::size_t>(row - 1)];
    return col >= 1 && static_cast<std::size_t>(col) <= r.size() ? r[static_cast<std::size_t>(col - 1)]
                                                                 : std::string();
}

std::string Openpyxl(const std::filesystem::path& work, const std::string& script,
                     const std::filesystem::path& workbook, int* status)
{
    const auto file = work / "check.py";
    // The script follows an import line and gets the workbook as sys.argv[1]; stderr is merged
    // into the captured text.
    std::ofstream(file) << "import sys, openpyxl\n" << script;
    return Capture("/usr/bin/python3 '" + file.string() + "' '" + workbook.string() + "' 2>&1", status);
}

std::string MakeZip(const ZipEntryList& entries)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    // Keeps the source alive past zip_close, which writes the archive into it, so its bytes can be
    // read back below.
    zip_source_keep(src);
    for (const auto& [n, d] : entries)
        zip_file_add(za, n.c_str(), zip_source_buffer(za, d.data(), d.size(), 0), 0);
    zip_close(za);
    zip_stat_t st;
    zip_source_stat(src, &st);
    std::string out(st.size, '\0');
    zip_source_open(src);
    zip_source_read(src, out.data(), st.size);
    zip_source_close(src);
    zip_source_free(src);
    return out;
}

ZipEntryList ZipEntries(const std::string& bytes)
{
    ZipEntryList out;
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    if (!za) {
        if (src)
            zip_source_free(src);
        // Anything libzip cannot open as an archive throws, so a test fails rather than comparing
        // nothing.
        throw std::runtime_error("not a zip archive");
    }
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        // An entry that cannot be opened comes back as zero bytes of its stated size.
        if (f) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        out.emplace_back(st.name, std::move(data));
    }
    // Closes the archive without writing anything back.
    zip_discard(za);
    return out;
}

ZipEntryList TemplateEntries()
{
    return ZipEntries(ReadBytes(ReportTemplate()));
}

std::string& EntryBytes(ZipEntryList& entries, const std::string& name)
{
    for (auto& [n, d] : entries)
        if (n == name)
            return d;
    // A missing part is appended as empty, and the caller fills it through the returned reference.
    entries.emplace_back(name, std::string());
    return entries.back().second;
}

void AddRelationships(ZipEntryList& entries, const std::string& relsPart, const std::string& xml)
{
    std::string& rels = EntryBytes(entries, relsPart);
    // A part that is missing or empty gets an empty Relationships root first; a part that already
    // has bytes must contain "</Relationships>", because xml is inserted just before the last one.
    if (rels.empty())
        rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "</Relationships>";
    rels.insert(rels.rfind("</Relationships>"), xml);
}

std::string Inflate(const std::string& deflated, std::uint64_t size, std::uint32_t crc)
{
    const std::string refused = "not the part's bytes";
    z_stream z{};
    // The window bits are negative because zip entries hold raw deflate data with no zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return refused;
    // With size 10, a stream that inflates to 11 bytes leaves total_out at 11 and is refused; a
    // buffer of exactly 10 would have hidden the extra byte.
    std::string text(static_cast<std::size_t>(size) + 1, '\0'); // one more: a longer stream shows
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = reinterpret_cast<Bytef*>(text.data());
    z.avail_out = static_cast<uInt>(text.size());
    const int rc = inflate(&z, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == size;
    inflateEnd(&z);
    text.resize(static_cast<std::size_t>(size));
    // The part is accepted only when the stream ended, all input was consumed, the output length
    // matches and its CRC-32 equals crc; otherwise the fixed refusal text comes back, and a
    // comparison with the part's expected bytes fails.
    if (!whole ||
        crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(text.data()), text.size()) != crc)
        return refused;
    return text;
}

} // namespace velt::testing
