#pragma once
// A tiny registry of benchmark sections. Each section lives in its own
// bench/*.cpp file:
//
//   #include "bench/Bench.h"
//   VELT_BENCH_SECTION(my_section) { ctx.out << "..."; }
//
// `velt-bench` runs every section in name order; `velt-bench --only NAME`
// runs one. Sections print their own figures; nothing is asserted.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace velt::bench {

struct BenchContext {
    // A large scheduler folder (100,000 songs by 20,000 performers, 5,000,000
    // plays over 2024-2026 in 15 categories, composers), generated on first
    // use and cached in the temp folder.
    std::filesystem::path largeFolder() const;
    std::ostream& out;
};

// The categories the sections tick in `folder`: every other one in the
// order of the window's check list (the first, the third, ...), with the
// number of all of them.
struct TickedCategories {
    std::vector<std::int32_t> ids; // the ticked ones, in the check list's order
    int of = 0;                    // all of them
    int ticked() const { return static_cast<int>(ids.size()); }
};
TickedCategories HalfTheCategories(const std::filesystem::path& folder);

using SectionFn = std::function<void(BenchContext&)>;

inline std::map<std::string, SectionFn>& Sections()
{
    static std::map<std::string, SectionFn> sections;
    return sections;
}

struct Registrar {
    Registrar(const char* name, SectionFn fn) { Sections().emplace(name, std::move(fn)); }
};

// Seconds taken by the best of `repeats` runs of fn.
template <class Fn> double BestOf(int repeats, Fn&& fn)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = s < best ? s : best;
    }
    return best;
}

} // namespace velt::bench

#define VELT_BENCH_SECTION(name)                                                                             \
    static void velt_bench_##name(::velt::bench::BenchContext& ctx);                                         \
    static const ::velt::bench::Registrar velt_bench_reg_##name(#name, velt_bench_##name);                   \
    static void velt_bench_##name([[maybe_unused]] ::velt::bench::BenchContext& ctx)
