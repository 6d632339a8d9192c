// Full scan of SongHistory.DB (5,000,000 plays): our reader, pxlib's record
// API, and reading the bytes without parsing (the floor). The reader runs
// first so that the peak resident size around its scans is its own: it must
// not grow with the file.
#include "bench/Bench.h"
#include "db/Paradox.h"
#include "support/DaySerial.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <paradox.h>
}

namespace {

// Passed to PX_new2 as the error handler; it drops pxlib's messages.
void Silent(pxdoc_t*, int, const char*, void*) {}

// Peak resident size of the process so far, in MB.
double PeakRssMb()
{
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0; // KB on Linux
}

} // namespace

VELT_BENCH_SECTION(paradox_scan)
{
    const auto file = ctx.largeFolder() / "SongHistory.DB";
    double sumDays = 0;
    std::int64_t sumIds = 0;
    std::int64_t rows = 0;

    const double rssBefore = PeakRssMb();
    // Only this first measurement sets the RSS comparison; every later scan and pxlib run after
    // rssAfter has been taken.
    const double ours = velt::bench::BestOf(3, [&] {
        const auto t = velt::db::Table::open(file);
        const int d = t.column("SongDatePlayed"), s = t.column("SongID"), c = t.column("CategoryID");
        // BestOf runs the lambda three times, so the sums are reset each time; otherwise they
        // would triple.
        sumDays = 0, sumIds = 0, rows = 0;
        t.scan([&](const velt::db::Row& r) {
            sumDays += r.number(d);
            sumIds += r.integer(s) + r.integer(c);
            ++rows;
        });
    });
    const double rssAfter = PeakRssMb();

    // The same scan with other read sizes (the default is 1 MB); each must
    // give the same sums.
    const double oursSum = sumDays;
    const std::int64_t oursIds = sumIds, oursRows = rows;
    std::string chunkLine = "      by read size:";
    bool sameSums = true;
    for (const std::size_t kb : {128u, 256u, 1024u, 4096u}) {
        velt::db::OpenOptions o;
        // Shifting by 10 turns KB into bytes: 128 becomes 131072.
        o.scanChunkBytes = kb << 10;
        double days = 0;
        std::int64_t ids = 0;
        const double sec = velt::bench::BestOf(3, [&] {
            const auto t = velt::db::Table::open(file, o);
            const int d = t.column("SongDatePlayed"), s = t.column("SongID"), c = t.column("CategoryID");
            days = 0, ids = 0;
            t.scan([&](const velt::db::Row& r) {
                days += r.number(d);
                ids += r.integer(s) + r.integer(c);
            });
        });
        // Exact equality holds when every row is summed in the same order. A read size that drops
        // or repeats a row changes the sums.
        sameSums = sameSums && days == oursSum && ids == oursIds;
        char part[64];
        std::snprintf(part, sizeof part, " %zu KB %.1f ms,", kb, sec * 1e3);
        chunkLine += part;
    }
    // This turns the trailing comma of the last part into a space, e.g. "4096 KB 3.2 ms," becomes
    // "4096 KB 3.2 ms ".
    chunkLine.back() = ' ';
    chunkLine += sameSums ? "(same sums)\n" : "(SUMS DIFFER)\n";

    // pxlib is timed once only, with BestOf(1).
    const double px = velt::bench::BestOf(1, [&] {
        PX_boot();
        pxdoc_t* doc = PX_new2(Silent, nullptr, nullptr, nullptr);
        if (PX_open_file(doc, file.c_str()) != 0)
            throw std::runtime_error("pxlib cannot open " + file.string());
        const int n = PX_get_num_records(doc);
        pxfield_t* f = PX_get_fields(doc);
        std::vector<char> rec(static_cast<std::size_t>(PX_get_recordsize(doc)));
        sumDays = 0, sumIds = 0, rows = 0;
        for (int i = 0; i < n; ++i) {
            // A record pxlib cannot read is skipped and not counted in rows.
            if (!PX_get_record(doc, i, rec.data()))
                continue;
            double ms = 0;
            long id = 0, cat = 0;
            // The fixed offsets 0, 8 and 12 take the three fields in table order: an 8-byte date,
            // then two 4-byte integers. The milliseconds are turned into a day serial so that the
            // sum compares with the reader's number().
            if (PX_get_data_double(doc, rec.data(), f[0].px_flen, &ms) > 0)
                sumDays += velt::DaySerialFromParadoxMs(ms);
            if (PX_get_data_long(doc, rec.data() + 8, f[1].px_flen, &id) > 0)
                sumIds += static_cast<int>(id);
            if (PX_get_data_long(doc, rec.data() + 12, f[2].px_flen, &cat) > 0)
                sumIds += static_cast<int>(cat);
            ++rows;
        }
        PX_close(doc);
        PX_delete(doc);
    });

    // `bytes` is also the pread offset, so after the loop it is the file size used for the MB
    // figures.
    std::size_t bytes = 0;
    const double raw = velt::bench::BestOf(3, [&] {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        std::unique_ptr<char[]> buf(new char[8 << 20]);
        bytes = 0;
        // The loop stops when pread returns 0 at the end of the file, or -1 on an error.
        for (ssize_t r; (r = ::pread(fd, buf.get(), 8 << 20, static_cast<off_t>(bytes))) > 0;)
            bytes += static_cast<std::size_t>(r);
        ::close(fd);
    });

    char line[256];
    // Showing both checksums side by side makes any disagreement between the reader and pxlib
    // visible; sumDays and sumIds now hold pxlib's values.
    std::snprintf(line, sizeof line,
                  "  rows %lld, file %.1f MB (checksums: ours %.6g/%lld, pxlib %.6g/%lld)\n",
                  static_cast<long long>(oursRows), bytes / 1048576.0, oursSum,
                  static_cast<long long>(oursIds), sumDays, static_cast<long long>(sumIds));
    ctx.out << line;
    std::snprintf(line, sizeof line, "  (a) reader, 3 columns : %8.1f ms  (%.0f Mrows/s)\n", ours * 1e3,
                  oursRows / ours / 1e6);
    ctx.out << line;
    std::snprintf(line, sizeof line,
                  "      peak RSS %.1f MB before the scans, %.1f MB after (+%.1f MB for a %.1f MB file)\n",
                  rssBefore, rssAfter, rssAfter - rssBefore, bytes / 1048576.0);
    ctx.out << line;
    ctx.out << chunkLine;
    std::snprintf(line, sizeof line, "  (b) pxlib record API  : %8.1f ms\n", px * 1e3);
    ctx.out << line;
    std::snprintf(line, sizeof line, "  (c) raw read (floor)  : %8.1f ms\n", raw * 1e3);
    ctx.out << line;
    std::snprintf(line, sizeof line,
                  "  pxlib / reader = %.1fx (goal >= 10x); reader / raw = %.2fx (goal <= 3x)\n", px / ours,
                  ours / raw);
    ctx.out << line;
}
