#pragma once
// Helpers of the spreadsheet tests: temporary folders, and the two
// independent readers the output is checked with (LibreOffice headless and
// openpyxl under Debian's Python).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace velt::excel::testing {

inline std::filesystem::path DataDir()
{
    return std::filesystem::path(VELT_EXCEL_TEST_DIR) / "data";
}
inline std::filesystem::path ReportTemplate()
{
    return VELT_EXCEL_TEMPLATE;
}

class TempDir {
  public:
    TempDir()
    {
        std::string t = (std::filesystem::temp_directory_path() / "velt-excel-XXXXXX").string();
        if (!::mkdtemp(t.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = t;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline bool HaveProgram(const char* path)
{
    return ::access(path, X_OK) == 0;
}
inline bool HaveSoffice()
{
    return HaveProgram("/usr/bin/soffice");
}
inline bool HaveOpenpyxl()
{
    return HaveProgram("/usr/bin/python3") &&
           std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0;
}

// Runs a command (paths in it come from the tests' own temporary folders) and returns its stdout.
inline std::string Capture(const std::string& cmd, int* status = nullptr)
{
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = ::pclose(p);
    if (status)
        *status = rc;
    return out;
}

inline std::vector<std::string> SplitCsvLine(const std::string& line)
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
    cells.push_back(cur);
    return cells;
}

// Every sheet of a workbook as LibreOffice shows it (formatted cell texts),
// through "soffice --headless --convert-to csv". Keyed by sheet name.
inline std::map<std::string, std::vector<std::vector<std::string>>>
LibreOfficeSheets(const std::filesystem::path& workbook, const std::filesystem::path& work,
                  std::string* log = nullptr)
{
    const auto out = work / "csv";
    std::filesystem::create_directories(out);
    // The locale is pinned: LibreOffice writes times and numbers in the
    // locale's own form, and the tests compare those texts.
    const std::string cmd = "cd '" + work.string() +
                            "' && LC_ALL=C.UTF-8 /usr/bin/soffice -env:UserInstallation=file://" +
                            (work / "lo-profile").string() +
                            " --headless --norestore --convert-to "
                            "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' "
                            "--outdir '" +
                            out.string() + "' '" + workbook.string() + "' 2>&1";
    const std::string text = Capture(cmd);
    if (log)
        *log = text;
    std::map<std::string, std::vector<std::vector<std::string>>> sheets;
    const std::string stem = workbook.stem().string() + "-";
    for (const auto& e : std::filesystem::directory_iterator(out)) {
        std::string name = e.path().stem().string();
        if (name.rfind(stem, 0) != 0)
            continue;
        name = name.substr(stem.size());
        std::ifstream in(e.path());
        std::string line;
        auto& rows = sheets[name];
        while (std::getline(in, line))
            rows.push_back(SplitCsvLine(line));
    }
    return sheets;
}

// Cell of a CSV table by 1-based row and column; empty when outside.
inline std::string At(const std::vector<std::vector<std::string>>& t, int row, int col)
{
    if (row < 1 || static_cast<std::size_t>(row) > t.size())
        return {};
    const auto& r = t[static_cast<std::size_t>(row - 1)];
    return col >= 1 && static_cast<std::size_t>(col) <= r.size() ? r[static_cast<std::size_t>(col - 1)]
                                                                 : std::string();
}

// Runs a Python snippet under /usr/bin/python3 with the workbook path as argv[1]; returns stdout.
inline std::string Openpyxl(const std::filesystem::path& work, const std::string& script,
                            const std::filesystem::path& workbook, int* status = nullptr)
{
    const auto file = work / "check.py";
    std::ofstream(file) << "import sys, openpyxl\n" << script;
    return Capture("/usr/bin/python3 '" + file.string() + "' '" + workbook.string() + "' 2>&1", status);
}

} // namespace velt::excel::testing
