#pragma once
// The Open Packaging Conventions container of a workbook: the zip entries,
// the content types part and the relationship parts. Every entry is held as
// bytes, so the parts the engine does not understand (drawings, images,
// comments, printer settings, themes, ...) are written back untouched.
//
// Reading checks every limit before trusting the archive: the number of
// entries, and the expanded size of each entry and of all together (counted
// while inflating, not taken from the headers). Failures throw
// velt::SpreadsheetError naming the file and what is wrong.
#include "excel/PartCompressor.h"
#include "excel/ZipWriter.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velt::excel {

struct PackageLimits {
    std::uint64_t maxEntrySize = 256ull << 20; // bytes, one expanded entry
    std::uint64_t maxTotalSize = 1ull << 30;   // bytes, all entries expanded
    std::size_t maxEntries = 10000;
};

struct Relationship {
    std::string id, type, target;
    bool external = false;
};

class Package {
  public:
    // Reads a zip held in memory. displayName names the file in messages.
    // Entries whose names are not valid part names are left out (see
    // droppedNames); folder entries without data are skipped silently.
    static Package Read(const std::string& bytes, const std::string& displayName,
                        const PackageLimits& limits);

    const std::string& displayName() const { return displayName_; }
    bool has(const std::string& name) const { return parts_.count(name) != 0; }
    // Entry bytes by zip name (no leading slash); throws when missing.
    const std::string& part(const std::string& name) const;
    void set(const std::string& name, std::string bytes);
    void remove(const std::string& name);
    const std::vector<std::string>& names() const { return order_; }
    // Zip entries of the archive read that were left out for their names.
    const std::vector<std::string>& droppedNames() const { return dropped_; }

    // A part name as the zip holds it (no leading slash): non-empty
    // segments of URI path characters (letters, digits, -._~!$&'()*+,;=:@,
    // %XX escapes other than of '/', '\' and control characters, and non-ASCII
    // text), none of them "." or ".." or ending in a dot. "[Content_Types].xml"
    // is not a part.
    static bool IsValidPartName(std::string_view name);

    // Content types. Part names without the leading slash.
    std::string contentType(const std::string& name) const;
    void setOverride(const std::string& name, const std::string& type);

    // Relationships of a source part ("" for the package itself).
    std::vector<Relationship> relationships(const std::string& source) const;
    void setRelationships(const std::string& source, const std::vector<Relationship>& rels);
    static std::string RelsPartOf(const std::string& source);
    // An internal relationship target resolved against its source part's
    // folder. Empty when the target cannot name a part of this package: a
    // URI with a scheme ("file:/etc/passwd", "http://..."), a network path
    // ("//host/x"), or a result that is not a valid part name. Callers skip
    // External relationships before asking: their targets are never parts.
    static std::string ResolveTarget(const std::string& source, const std::string& target);

    // The zip archive of all parts, each deflated; `replaced` supplies new
    // bytes for parts serialised by their owners at save time (they win over
    // stored bytes). A package the archive cannot hold (see ZipWriteLimits)
    // is refused with SpreadsheetError naming what does not fit.
    std::string writeZip(const std::map<std::string, std::string>& replaced,
                         const ZipWriteLimits& limits = ZipWriteLimits()) const;
    // The same, with parts whose bytes are made while the archive is
    // written: each written by its write() into a compressor, on one of the
    // cores, so that a large part (a sheet) waits for no other and its text
    // is compressed as it comes, never held whole. A made part that is
    // larger than the archive can hold is refused once it is made.
    struct MadePart {
        std::function<void(PartCompressor&)> write;
    };
    std::string writeZip(const std::map<std::string, std::string>& replaced,
                         const std::map<std::string, MadePart>& made,
                         const ZipWriteLimits& limits = ZipWriteLimits()) const;
    // The same, written to out as it is made: neither a part's text nor its
    // compressed bytes are held whole.
    void writeZip(ZipOutput& out, const std::map<std::string, std::string>& replaced,
                  const std::map<std::string, MadePart>& made,
                  const ZipWriteLimits& limits = ZipWriteLimits()) const;

  private:
    void parseContentTypes();
    std::string contentTypesXml(const std::map<std::string, std::string>& replaced,
                                const std::map<std::string, MadePart>& made) const;

    std::string displayName_;
    std::map<std::string, std::string> parts_;
    std::vector<std::string> order_;
    std::vector<std::string> dropped_;
    std::map<std::string, std::string> defaults_;  // extension (lower case) -> type
    std::map<std::string, std::string> overrides_; // part name -> type
};

// Reads a whole file; SpreadsheetError when it cannot be read or is larger than maxSize.
std::string ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxSize);

} // namespace velt::excel
