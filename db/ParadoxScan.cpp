// Scanning (see "Scanning" in Paradox.h): the cursor that follows the chain
// of data blocks, reading a small table whole and a large one in runs of
// blocks, and tells a table that changed during the read from a damaged one.
#include "db/ParadoxFormat.h"
#include "db/ParadoxInternal.h"

#include <algorithm>

namespace velt::db {

using namespace format;

namespace {

// What tells one state of the table from another: a writer changes the
// header (record count, block counts), the size or the modification time.
struct Stamp {
    std::vector<unsigned char> header;
    std::uint64_t size = 0;
    std::int64_t mtime = 0; // nanoseconds
    bool operator==(const Stamp&) const = default;
};

} // namespace

struct Table::Cursor::State {
    struct Run {
        std::size_t offset; // in the buffer
        std::uint32_t count;
    };

    const Impl& im;
    bool restartable;
    int attempts;
    int attempt = 0; // reads of the table begun in this scan
    int reads = 0;   // reads of data blocks in this scan
    ErrorMessage lastError;

    // This read of the table.
    Stamp stamp;
    Header h;
    std::uint64_t bs = 0;
    std::uint64_t nBlocks = 0; // whole blocks in the file at the start
    std::uint64_t perBlock = 0;
    bool whole = false;

    std::unique_ptr<unsigned char[]> buf;
    std::size_t bufCap = 0;
    std::uint64_t bufFirst = 0, bufCount = 0; // blocks held in buf
    std::uint64_t chunkBlocks = 1;

    std::vector<std::uint64_t> seen; // one bit per block
    std::uint64_t block = 0, from = 0;
    std::int64_t total = 0;
    bool ended = false;
    ErrorMessage error;  // the first problem met in the chain
    std::string warning; // a finding that does not stop the scan

    std::vector<Run> runs; // whole reads: the blocks with records, in chain order
    std::size_t runAt = 0;

    State(const Impl& impl, bool canRestart)
        : im(impl), restartable(canRestart), attempts(std::max(1, impl.options.scanAttempts))
    {
    }

    void note(Stamp& s) const
    {
        s.mtime = im.fileTime();
        im.readHeader(s.header, s.size);
    }

    // A header that no longer reads is a writer at work; an I/O error is not.
    bool unchanged() const
    {
        Stamp now;
        try {
            note(now);
        } catch (const TableReadError&) {
            throw;
        } catch (const TableError&) {
            return false;
        }
        return now == stamp;
    }

    void reserve(std::size_t n)
    {
        if (n > bufCap) {
            buf.reset(); // never hold two buffers
            buf.reset(new unsigned char[n]);
            bufCap = n;
        }
    }

    // Reads n blocks from `first` into the buffer; false (and the error
    // set) when not even the first one could be read.
    bool load(std::uint64_t first, std::uint64_t n)
    {
        const std::size_t want = static_cast<std::size_t>(n * bs);
        reserve(want);
        const std::size_t got =
            im.read(static_cast<std::uint64_t>(h.headerSize) + (first - 1) * bs, want, buf.get());
        bufFirst = first;
        bufCount = got / bs;
        ++reads;
        if (im.options.afterScanRead)
            im.options.afterScanRead(reads);
        if (got < want)
            error = ErrorMessage(ErrorKind::TableGotShorter, {});
        return bufCount > 0;
    }

    [[noreturn]] void keptChanging() const
    {
        throw TableChangedError(ErrorKind::TableKeptChanging,
                                {im.name, attempts,
                                 lastError.empty()
                                     ? ErrorArg("")
                                     : ErrorArg(ErrorMessage(ErrorKind::TableLastProblem, {lastError}))});
    }

    // Starts the next read of the table. A whole read is done here, and
    // done again while the table changes under it.
    void begin()
    {
        for (;;) {
            ++attempt;
            note(stamp);
            im.parseHeader(stamp.header, stamp.size, h);
            if (h.recordSize != im.h.recordSize || h.fields.size() != im.h.fields.size() ||
                h.blockSize != im.h.blockSize || h.encryption != im.h.encryption)
                im.fail(ErrorKind::TableStructureChanged, {});

            bs = static_cast<std::uint64_t>(h.blockSize);
            const std::uint64_t hs = static_cast<std::uint64_t>(h.headerSize);
            nBlocks = std::min<std::uint64_t>(stamp.size > hs ? (stamp.size - hs) / bs : 0, kMaxBlockNumber);
            perBlock = (bs - kBlockHeader) / static_cast<std::uint64_t>(h.recordSize);
            seen.assign(static_cast<std::size_t>(nBlocks / 64 + 1), 0);
            block = static_cast<std::uint64_t>(h.firstBlock);
            from = 0;
            total = 0;
            ended = false;
            error = {};
            warning.clear();
            bufFirst = bufCount = 0;
            runs.clear();
            runAt = 0;

            whole = nBlocks * bs <= im.options.wholeReadBytes;
            if (!whole) {
                chunkBlocks = std::max<std::uint64_t>(
                    1, std::min<std::uint64_t>(im.options.scanChunkBytes / bs, nBlocks));
                reserve(static_cast<std::size_t>(chunkBlocks * bs));
                return;
            }
            if (block != 0 && nBlocks != 0)
                load(1, nBlocks);
            if (error.empty()) {
                const unsigned char* records = nullptr;
                std::uint32_t count = 0;
                while (step(records, count))
                    runs.push_back({static_cast<std::size_t>(records - buf.get()), count});
            }
            if (unchanged()) {
                if (!error.empty())
                    im.fail(error);
                return;
            }
            lastError = error;
            if (attempt >= attempts)
                keptChanging();
        }
    }

    // The bytes of block b, read when the buffer does not hold it: a run
    // of blocks when the chain goes on in file order, the block alone after
    // a jump. Null (and the error set) when it cannot be read.
    unsigned char* blockData(std::uint64_t b)
    {
        if (b < bufFirst || b >= bufFirst + bufCount) {
            const bool inOrder = bufCount == 0 || b == bufFirst + bufCount;
            if (!load(b, std::min(inOrder ? chunkBlocks : 1, nBlocks - b + 1)))
                return nullptr;
        }
        return buf.get() + (b - bufFirst) * bs;
    }

    // Follows the chain to the next block that holds records. False at the
    // end of the chain or at the first problem (then `error` says what).
    bool step(const unsigned char*& records, std::uint32_t& count)
    {
        if (ended)
            return false;
        while (block != 0) {
            if (block > nBlocks) {
                error = from ? ErrorMessage(ErrorKind::TableBlockPastEnd, {from, block, stamp.size})
                             : ErrorMessage(ErrorKind::TableHeaderPastEnd, {block, stamp.size});
                return ended = true, false;
            }
            std::uint64_t& word = seen[static_cast<std::size_t>(block / 64)];
            const std::uint64_t bit = std::uint64_t{1} << (block % 64);
            if (word & bit) {
                error = from ? ErrorMessage(ErrorKind::TableChainLoops, {from, block})
                             : ErrorMessage(ErrorKind::TableChainLoopsFirst, {block});
                return ended = true, false;
            }
            word |= bit;
            unsigned char* p = blockData(block);
            if (!p)
                return ended = true, false;
            if (h.encryption)
                DecryptBlock(p, static_cast<std::size_t>(bs), h.encryption,
                             static_cast<std::uint32_t>(block));
            const std::uint64_t next = Get(p, kBlockNext);
            const int add = static_cast<std::int16_t>(Get(p, kBlockAddDataSize));
            std::uint64_t n = 0;
            if (add >= 0) {
                if (add % h.recordSize != 0) {
                    error =
                        ErrorMessage(ErrorKind::TableRecordArea, {block, add + h.recordSize, h.recordSize});
                    return ended = true, false;
                }
                n = static_cast<std::uint64_t>(add / h.recordSize) + 1;
                if (n > perBlock) {
                    error = ErrorMessage(ErrorKind::TableBlockRecords, {block, n, perBlock});
                    return ended = true, false;
                }
            }
            total += static_cast<std::int64_t>(n);
            from = block;
            block = next;
            if (n) {
                records = p + kBlockHeader;
                count = static_cast<std::uint32_t>(n);
                return true;
            }
        }
        ended = true;
        // The writer brings the header's count up to date when it closes
        // the table; the blocks are what is on disk.
        if (total != h.numRecords) {
            const auto capacity = static_cast<std::int64_t>(nBlocks * perBlock);
            warning = im.name + ": the header says " + std::to_string(h.numRecords) + " records";
            if (h.numRecords > capacity)
                warning += ", more than its " + std::to_string(nBlocks) + " data blocks can hold (" +
                           std::to_string(capacity) + ")";
            warning += ", the data blocks hold " + std::to_string(total) + "; read what the blocks hold";
        }
        return false;
    }
};

Table::Cursor::Cursor(const Table& table, bool restartable)
    : s_(std::make_unique<State>(*table.impl_, restartable))
{
    s_->begin();
}

Table::Cursor::~Cursor() = default;

bool Table::Cursor::next()
{
    State& s = *s_;
    if (s.whole) {
        if (s.runAt == s.runs.size())
            return false;
        const State::Run& r = s.runs[s.runAt++];
        records = s.buf.get() + r.offset;
        count = r.count;
        return true;
    }
    return s.step(records, count);
}

bool Table::Cursor::consistent()
{
    State& s = *s_;
    if (s.whole || s.unchanged()) {
        // A whole read was checked before its first row.
        if (!s.error.empty())
            s.im.fail(s.error);
        return true;
    }
    s.lastError = s.error;
    if (!s.restartable)
        throw TableChangedError(ErrorKind::TableChanged, {s.im.name});
    if (s.attempt >= s.attempts)
        s.keptChanging();
    return false;
}

void Table::Cursor::restart()
{
    s_->begin();
}

ScanReport Table::Cursor::report() const
{
    ScanReport r;
    r.rows = s_->total;
    if (!s_->warning.empty())
        r.warnings.push_back(s_->warning);
    return r;
}

} // namespace velt::db
