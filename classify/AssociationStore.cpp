/*
 * Keeps the performer association table in an SQLite file and converts the old Paradox table into
 * it. ProbeAccFile sorts what lies at the path into kinds by its first bytes, the public functions
 * branch on that kind, and RefuseAccFile turns the kinds that cannot be used into errors. Db, Stmt
 * and Transaction wrap a connection, a prepared statement and a BEGIN/COMMIT pair, so each one is
 * closed, finalized or rolled back when an exception leaves its scope. Every SQLite failure
 * becomes a StoreError that names the file through Fail. Loading and applying changes open an
 * existing file, start a transaction, and run the whole-file check and the schema check before any
 * row is read or written.
 */
#include "classify/AssociationStore.h"

#include "db/Paradox.h"
#include "support/Error.h"
#include "support/FileAccess.h"
#include "support/NativePath.h"
#include "support/ReadOnlyFile.h"
#include "support/Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

namespace velt {

namespace fs = std::filesystem;

namespace {

// How long a second running copy waits for the other's write lock.
constexpr int kBusyTimeoutMs = 3000;

// The 16 bytes that begin every SQLite database file, including the closing zero. ProbeAccFile
// compares all 16 with the head of the file.
constexpr char kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                   'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// Every failure in this file is wrapped into one StoreInFile error that carries the path. The
// specific kind and its arguments become the inner message, so a caller only has to catch
// StoreError.
[[noreturn]] void Fail(const std::string& path, ErrorKind kind, ErrorArgs args = {})
{
    throw StoreError(ErrorKind::StoreInFile, {path, ErrorMessage(kind, std::move(args))});
}

// The system's text for an error number ("Permission denied").
ErrorArg ErrnoText(int err)
{
    return ErrorArg::SystemError(err);
}

// Why the file cannot be opened and read, or nothing when it can.
std::optional<ErrorArg> WhyUnreadable(const std::string& path)
{
    // Opening the file and reading one byte repeats what ProbeAccFile tried, so an error caught
    // here gives the cause behind an Unreadable kind. If both steps now succeed, nothing is
    // returned and RefuseAccFile reports StoreUnreadableLater instead.
    try {
        unsigned char b;
        ReadOnlyFile::open(PathFromUtf8(path)).readAt(0, 1, &b);
        return std::nullopt;
    } catch (const ReadOnlyFileError& e) {
        return e.kind() == ReadOnlyFileError::Kind::Missing ? ErrnoText(ENOENT) : e.cause();
    } catch (const std::system_error& e) {
        return SystemErrorCause(e.code());
    }
}

// One open connection; closed on destruction.
class Db {
  public:
    Db(const std::string& path, int flags) : path_(path)
    {
        const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            // A failed open may still return a handle that carries a message; without a handle,
            // only the generic text for the result code exists. The OS error number is appended
            // when SQLite kept one. The handle is closed here because no destructor runs when a
            // constructor throws.
            std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            if (const int err = db_ ? sqlite3_system_errno(db_) : 0; err != 0)
                msg += ": " + std::error_code(err, std::generic_category()).message();
            sqlite3_close(db_);
            db_ = nullptr;
            Fail(path, ErrorKind::StoreCannotOpen, {msg});
        }
        // A write lock held by another connection is then retried for up to 3 seconds, instead of
        // failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db() { sqlite3_close(db_); }

    sqlite3* get() const { return db_; }
    const std::string& path() const { return path_; }

    [[noreturn]] void fail(ErrorKind doing) const { failWith(doing, sqlite3_errmsg(db_)); }

    void exec(const char* sql, ErrorKind doing)
    {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // The message from sqlite3_exec is preferred and has to be released with sqlite3_free.
            // Without it, the connection's last message is used.
            std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            failWith(doing, msg);
        }
    }

  private:
    // Damage found by a statement is named as such, whatever was being done.
    [[noreturn]] void failWith(ErrorKind doing, const std::string& msg) const
    {
        // The code is read from the connection, so it belongs to the call that just failed, since
        // nothing runs in between.
        const int code = sqlite3_errcode(db_);
        const ErrorMessage what(doing, {});
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            Fail(path_, ErrorKind::StoreDamagedDoing, {what, msg});
        Fail(path_, ErrorKind::StoreFailedDoing, {what, msg});
    }

    std::string path_;
    sqlite3* db_ = nullptr;
};

// One prepared statement; finalized on destruction.
class Stmt {
  public:
    Stmt(Db& db, const std::string& sql, ErrorKind doing) : db_(db), doing_(doing)
    {
        // A failed prepare throws through the connection, so a constructed Stmt always holds a
        // statement for step and bind to use.
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
            db.fail(doing_);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { sqlite3_finalize(st_); }

    void bindText(int i, const std::string& s)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the bound string may be destroyed
        // before step runs.
        if (sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            db_.fail(doing_);
    }
    void bindInt(int i, std::int64_t v)
    {
        if (sqlite3_bind_int64(st_, i, v) != SQLITE_OK)
            db_.fail(doing_);
    }
    void bindNull(int i)
    {
        if (sqlite3_bind_null(st_, i) != SQLITE_OK)
            db_.fail(doing_);
    }
    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // Any other result, such as a busy timeout or a damaged page, throws with this statement's
        // task as the context.
        db_.fail(doing_);
    }
    void reset()
    {
        // Reset rewinds the statement, and clear_bindings drops the old values. A parameter left
        // unbound is then NULL rather than the previous row's value.
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    sqlite3_stmt* get() const { return st_; }

  private:
    Db& db_;
    ErrorKind doing_;
    sqlite3_stmt* st_ = nullptr;
};

// Rolls back unless committed. A read transaction keeps the check of the
// file and the reading of it on one state of the file; a write transaction
// also keeps a second running copy from writing in between.
class Transaction {
  public:
    enum Kind { Read, Write };
    Transaction(Db& db, Kind kind) : db_(db)
    {
        // BEGIN IMMEDIATE takes the write lock at once, so a second running copy waits or fails
        // here, before the checks, and not at its first write. A plain BEGIN takes its lock at the
        // first read.
        if (kind == Write)
            db_.exec("BEGIN IMMEDIATE", ErrorKind::StoreDoingStartWrite);
        else
            db_.exec("BEGIN", ErrorKind::StoreDoingStartRead);
    }
    ~Transaction()
    {
        // A failed rollback is ignored because a destructor must not throw, and it may run while
        // another exception is already leaving the scope.
        if (!done_)
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        db_.exec("COMMIT", ErrorKind::StoreDoingCommit);
        // done_ is set only after COMMIT succeeds, so a commit that throws is still rolled back by
        // the destructor.
        done_ = true;
    }

  private:
    Db& db_;
    bool done_ = false;
};

std::string TableName()
{
    // The name is quoted so it is read as an identifier inside the SQL strings built below.
    return "\"" + std::string(kAccTableName) + "\"";
}

// The stored form of a name: cut to 64 Windows-1251 characters, as UTF-8.
std::string StoredName(std::string_view cp1251)
{
    return Cp1251ToUtf8(Name64(cp1251).view());
}

void CreateSchema(Db& db)
{
    // Both statements go through one exec, which runs them in turn. The index is not unique, so a
    // name may occur in several rows; the lookup and the edits then use the first row by rowid.
    const std::string sql = "CREATE TABLE " + TableName() +
                            " (FName VARCHAR(64), FValue SMALLINT);"
                            "CREATE INDEX \"AssociationsByName\" ON " +
                            TableName() + " (FName);";
    db.exec(sql.c_str(), ErrorKind::StoreDoingCreate);
}

// SQLite notices damage only where a statement happens to read it: a write
// that touches only whole pages goes through, and the next full read then
// fails. The quick check reads every page (milliseconds at this table's
// size), so a damaged file is refused before anything is read from it or
// written to it. Runs inside the caller's transaction.
void CheckWhole(Db& db)
{
    // quick_check(1) reports at most one problem, and "ok" when it finds none. An empty answer is
    // treated as its own failure.
    Stmt st(db, "PRAGMA quick_check(1)", ErrorKind::StoreDoingCheck);
    if (!st.step())
        Fail(db.path(), ErrorKind::StoreCheckSilent);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    std::string answer = text ? text : "";
    if (answer == "ok")
        return;
    std::replace(answer.begin(), answer.end(), '\n', ' ');
    // The prefix that names the schema is dropped, and line breaks become spaces, so the error
    // holds one line of description. Example: a two-line answer with that prefix becomes "problem1
    // problem2".
    if (const std::string head = "*** in database main *** "; answer.rfind(head, 0) == 0)
        answer.erase(0, head.size());
    Fail(db.path(), ErrorKind::StoreCheckFailed, {answer});
}

// Checks that the open file holds the table with both columns.
void CheckSchema(Db& db)
{
    // table_info returns one row per column, with the name in column 1. A missing table returns no
    // rows at all, which tells it apart from a table that lacks a column.
    Stmt st(db, "PRAGMA table_info(" + TableName() + ")", ErrorKind::StoreDoingColumns);
    bool name = false, value = false;
    int columns = 0;
    while (st.step()) {
        ++columns;
        const auto* col = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
        const std::string c = col ? col : "";
        if (c == "FName")
            name = true;
        else if (c == "FValue")
            value = true;
    }
    if (columns == 0)
        Fail(db.path(), ErrorKind::StoreNoTable, {kAccTableName});
    if (!name || !value)
        Fail(db.path(), ErrorKind::StoreNoColumn, {kAccTableName, name ? "FValue" : "FName"});
}

std::unique_ptr<Db> OpenExisting(const std::string& path)
{
    // Only an SQLite file is opened, and without SQLITE_OPEN_CREATE, so this never creates a file.
    // Every other kind throws; Empty, Paradox and Unknown all end at StoreNotSqlite.
    switch (const AccFileKind kind = ProbeAccFile(path)) {
    case AccFileKind::Sqlite:
        return std::make_unique<Db>(path, SQLITE_OPEN_READWRITE);
    case AccFileKind::Missing:
        Fail(path, ErrorKind::StoreMissing);
    case AccFileKind::Unreadable:
        RefuseAccFile(path, kind);
    case AccFileKind::Empty:
    case AccFileKind::Paradox:
    case AccFileKind::Unknown:
        break;
    }
    Fail(path, ErrorKind::StoreNotSqlite);
}

// A change needs to write the file and, for SQLite's journal, its folder.
// Checked first, so the user reads which of them is refused and why rather
// than SQLite's "attempt to write a readonly database" for both.
void CheckWritable(const std::string& path)
{
    if (const std::optional<ErrorArg> why = WhyNotWritable(PathFromUtf8(path)))
        Fail(path, ErrorKind::StoreFileReadOnly, {*why});
    fs::path folder = PathFromUtf8(path).parent_path();
    // A bare file name has no parent path, so the current folder is checked instead.
    if (folder.empty())
        folder = ".";
    if (const std::optional<ErrorArg> why = WhyNotWritable(folder))
        Fail(path, ErrorKind::StoreFolderReadOnly, {Utf8FromPath(folder), *why});
}

// Finds the rowid of the first row with exactly this stored name.
std::optional<std::int64_t> FindFirst(Stmt& find, const std::string& stored)
{
    // The statement is reset before binding, and again after the read, so it never stays in the
    // middle of a result between two changes.
    find.reset();
    find.bindText(1, stored);
    std::optional<std::int64_t> id;
    if (find.step())
        id = sqlite3_column_int64(find.get(), 0);
    find.reset();
    return id;
}

} // namespace

AccFileKind ProbeAccFile(const std::string& path)
{
    const fs::path file = PathFromUtf8(path);
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    // not_found is tested before the error code, so a missing file counts as Missing whatever ec
    // holds.
    if (st.type() == fs::file_type::not_found)
        return AccFileKind::Missing;
    if (ec)
        return AccFileKind::Unreadable;
    // Folders, devices and other non-regular entries are Unknown; RefuseAccFile later says when
    // the entry is a folder.
    if (st.type() != fs::file_type::regular)
        return AccFileKind::Unknown;
    try {
        const ReadOnlyFile f = ReadOnlyFile::open(file);
        if (f.size() == 0)
            return AccFileKind::Empty;
        unsigned char head[16] = {};
        // A file shorter than 16 bytes returns fewer bytes, so it is not SQLite and goes on to the
        // Paradox attempt.
        if (f.readAt(0, sizeof head, head) == sizeof head &&
            std::memcmp(head, kSqliteMagic, sizeof head) == 0)
            return AccFileKind::Sqlite;
    } catch (const ReadOnlyFileError& e) {
        return e.kind() == ReadOnlyFileError::Kind::Missing ? AccFileKind::Missing : AccFileKind::Unreadable;
    } catch (const std::system_error&) {
        return AccFileKind::Unreadable;
    }
    // Anything that is not SQLite is tried as a Paradox table. It counts as Paradox only if it
    // opens and has both columns; any exception makes it Unknown.
    try {
        const auto table = db::Table::open(file);
        table.column("FName");
        table.column("FValue");
        return AccFileKind::Paradox;
    } catch (const std::exception&) {
        return AccFileKind::Unknown;
    }
}

void RefuseAccFile(const std::string& path, AccFileKind kind)
{
    if (kind == AccFileKind::Unreadable) {
        const std::optional<ErrorArg> why = WhyUnreadable(path);
        // When the second look finds no cause, the StoreUnreadableLater message is given as the
        // reason.
        Fail(path, ErrorKind::StoreUnreadable,
             {why ? *why : ErrorArg(ErrorMessage(ErrorKind::StoreUnreadableLater, {}))});
    }
    std::error_code ec;
    if (fs::is_directory(PathFromUtf8(path), ec))
        Fail(path, ErrorKind::StoreIsFolder);
    Fail(path, ErrorKind::StoreUnknownFile);
}

void CreateAccTable(const std::string& path)
{
    const AccFileKind kind = ProbeAccFile(path);
    if (kind == AccFileKind::Unreadable)
        RefuseAccFile(path, kind);
    // Only a missing or zero-length file passes. SQLite, Paradox and Unknown content is refused as
    // existing, and an Unreadable file is refused with its cause.
    if (kind != AccFileKind::Missing && kind != AccFileKind::Empty)
        Fail(path, ErrorKind::StoreExists);
    try {
        Db db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        CreateSchema(db);
    } catch (...) {
        std::error_code ec;
        // Only a file that this call created is removed. An empty file that was there before stays
        // in place.
        if (kind == AccFileKind::Missing)
            fs::remove(PathFromUtf8(path), ec);
        throw;
    }
}

std::string FreeBackupName(const std::string& path)
{
    std::error_code ec;
    std::string name = path + ".paradox";
    // is_symlink is checked as well because exists follows the link, so a dangling link still
    // counts as taken. Example: with "<path>.paradox" and "<path>.paradox.1" both present, the
    // result is "<path>.paradox.2".
    for (int i = 1; fs::exists(PathFromUtf8(name), ec) || fs::is_symlink(PathFromUtf8(name), ec); ++i)
        name = path + ".paradox." + std::to_string(i);
    return name;
}

AccImportResult ImportParadoxAccTable(const std::string& path)
{
    struct OldRow {
        std::string name;
        std::optional<std::int64_t> value;
    };
    std::vector<OldRow> rows;
    try {
        const auto table = db::Table::open(PathFromUtf8(path));
        const int cName = table.column("FName");
        const int cValue = table.column("FValue");
        // The second callback empties the rows gathered so far, so whenever scan calls it, the
        // copy starts over from nothing.
        table.scan(
            [&](const db::Row& r) {
                OldRow o;
                o.name = r.text(cName);
                if (!r.isNull(cValue))
                    o.value = r.integer(cValue);
                rows.push_back(std::move(o));
            },
            [&] { rows.clear(); });
    } catch (const Error& e) {
        Fail(path, ErrorKind::StoreOldUnreadable, {e.message()});
    } catch (const std::exception& e) {
        Fail(path, ErrorKind::StoreOldUnreadable, {e.what()});
    }

    const std::string temp = path + ".importing";
    std::error_code ec;
    // A temp file left by an interrupted import is removed, so the copy starts in a new file.
    fs::remove(PathFromUtf8(temp), ec);
    try {
        Db db(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // The schema is created by its own exec, outside the transaction. All rows then go in
        // under one write transaction, which is committed once.
        CreateSchema(db);
        Transaction tx(db, Transaction::Write);
        Stmt ins(db, "INSERT INTO " + TableName() + " (FName, FValue) VALUES (?1, ?2)",
                 ErrorKind::StoreDoingCopyOld);
        for (const auto& r : rows) {
            ins.reset();
            // Names are cut and converted exactly as ApplyAccChanges stores them, so its lookup by
            // stored name finds imported rows.
            ins.bindText(1, StoredName(r.name));
            if (r.value)
                ins.bindInt(2, *r.value);
            else
                ins.bindNull(2);
            ins.step();
        }
        tx.commit();
    } catch (...) {
        fs::remove(PathFromUtf8(temp), ec);
        throw;
    }

    AccImportResult result;
    result.rows = rows.size();
    result.backupPath = FreeBackupName(path);
    // The old file is moved aside before the temp file is moved in. If this first rename fails,
    // the old file is still at path and only the temp file is removed.
    fs::rename(PathFromUtf8(path), PathFromUtf8(result.backupPath), ec);
    if (ec) {
        fs::remove(PathFromUtf8(temp), ec);
        Fail(path, ErrorKind::StoreBackupFailed, {result.backupPath, ErrorArg::SystemError(ec.value())});
    }
    fs::rename(PathFromUtf8(temp), PathFromUtf8(path), ec);
    if (ec) {
        const ErrorArg why = ErrorArg::SystemError(ec.value());
        std::error_code back;
        // The old file is moved back from the backup. Errors from this undo go to a separate code,
        // so the reported cause stays the failure of the replacement.
        fs::rename(PathFromUtf8(result.backupPath), PathFromUtf8(path), back);
        fs::remove(PathFromUtf8(temp), back);
        Fail(path, ErrorKind::StoreReplaceFailed, {why});
    }
    return result;
}

std::vector<TAccEntry> LoadAccTable(const std::string& path)
{
    auto db = OpenExisting(path);
    // One read transaction keeps the check, the schema check and the SELECT on the same state of
    // the file.
    Transaction tx(*db, Transaction::Read);
    CheckWhole(*db);
    CheckSchema(*db);
    // Reading in rowid order lets the stable sort keep file order among equal names, so the
    // earliest stored row of a name comes first.
    Stmt st(*db, "SELECT FName, FValue FROM " + TableName() + " ORDER BY rowid", ErrorKind::StoreDoingRead);
    std::vector<TAccEntry> base;
    while (st.step()) {
        TAccEntry e;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
        // The byte count is taken after column_text, so it is the length of that UTF-8 text; a
        // NULL name becomes an empty name.
        const int bytes = sqlite3_column_bytes(st.get(), 0);
        e.FName =
            Utf8ToCp1251(text ? std::string_view(text, static_cast<std::size_t>(bytes)) : std::string_view{});
        // -1, the undefined group, is read as stored: the performer is
        // undefined, as one without a row. NULL, other negative values and
        // anything that is not a number read as 0; anything above 1 as 1.
        const std::int64_t v = sqlite3_column_int64(st.get(), 1);
        // Examples: a stored 5 reads as 1, -7 as 0, 1 as 1, and -1 stays -1.
        e.FValue = static_cast<std::int16_t>(v == kGroupUndefined ? kGroupUndefined
                                             : v < 0              ? 0
                                                                  : (v > 1 ? 1 : v));
        base.push_back(e);
    }
    // The lookup needs byte-wise Windows-1251 order, which no SQLite collation gives.
    std::stable_sort(base.begin(), base.end(), [](const TAccEntry& a, const TAccEntry& b) {
        return CompareBytes(a.FName.view(), b.FName.view()) < 0;
    });
    return base;
}

void ApplyAccChanges(const std::string& path, const std::vector<AccChange>& changes)
{
    auto db = OpenExisting(path);
    // Checked after the file is known to be SQLite and before the write lock is taken, so a
    // read-only file or folder is reported as such.
    CheckWritable(path);
    Transaction tx(*db, Transaction::Write);
    CheckWhole(*db);
    CheckSchema(*db);
    Stmt find(*db, "SELECT rowid FROM " + TableName() + " WHERE FName = ?1 ORDER BY rowid LIMIT 1",
              ErrorKind::StoreDoingSearch);
    Stmt update(*db, "UPDATE " + TableName() + " SET FValue = ?1 WHERE rowid = ?2",
                ErrorKind::StoreDoingChange);
    Stmt remove(*db, "DELETE FROM " + TableName() + " WHERE rowid = ?1", ErrorKind::StoreDoingRemove);
    Stmt insert(*db, "INSERT INTO " + TableName() + " (FName, FValue) VALUES (?1, ?2)",
                ErrorKind::StoreDoingAdd);
    // Changes are applied one at a time against the rows as they then stand. Two changes for the
    // same name end with the later one, and a removal deletes only the first matching row, leaving
    // any later duplicates.
    for (const auto& c : changes) {
        const std::string stored = StoredName(c.name);
        const auto id = FindFirst(find, stored);
        // An existing row with a group >= 0 is updated, and an existing row with a negative group
        // is deleted. A missing row is added only for a group >= 0; otherwise nothing happens.
        if (id && c.group >= 0) {
            update.reset();
            update.bindInt(1, c.group);
            update.bindInt(2, *id);
            update.step();
        } else if (id) {
            remove.reset();
            remove.bindInt(1, *id);
            remove.step();
        } else if (c.group >= 0) {
            insert.reset();
            insert.bindText(1, stored);
            insert.bindInt(2, c.group);
            insert.step();
        }
    }
    tx.commit();
}

} // namespace velt
