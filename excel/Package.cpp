/*
 * Holds a workbook's zip archive as parts kept by name as bytes. Read inflates every entry under
 * the limits, drops entries with invalid part names, refuses duplicates and loads the content
 * types. part, set and remove then work on parts_, while order_ keeps the reading order and
 * appends new names. relationships and setRelationships read and write the .rels part beside a
 * source part, and ResolveTarget turns a target into a part name. writeZip lays out the content
 * types first, then the parts read, then new ones by name, and has ZipWriter compress them in
 * parallel tasks.
 */
#include "excel/Package.h"

#include "excel/XmlText.h"
#include "excel/ZipWriter.h"
#include "support/Error.h"
#include "support/NativePath.h"
#include "support/Parallel.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <new>

namespace velt::excel {

namespace {

// Every failure is reported as an InFile error carrying the file's display name and the specific
// message.
[[noreturn]] void Fail(const std::string& file, const ErrorMessage& what)
{
    throw SpreadsheetError(ErrorKind::InFile, {file, what});
}
[[noreturn]] void Fail(const std::string& file, ErrorKind kind, ErrorArgs args)
{
    Fail(file, ErrorMessage(kind, std::move(args)));
}

// ASCII letters only; other bytes, UTF-8 sequences included, pass through unchanged.
std::string Lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Removes one leading slash, the form that Override part names take in the content types part.
std::string StripSlash(const std::string& s)
{
    return !s.empty() && s[0] == '/' ? s.substr(1) : s;
}

// zip_discard closes the archive without writing anything back.
struct ZipCloser {
    void operator()(zip_t* z) const
    {
        if (z)
            zip_discard(z);
    }
};

// Only what matters inside a double-quoted attribute is escaped, so apostrophes stay as written.
std::string XmlEscapeAttr(const std::string& s)
{
    std::string o;
    for (char c : s) {
        switch (c) {
        case '&':
            o += "&amp;";
            break;
        case '<':
            o += "&lt;";
            break;
        case '>':
            o += "&gt;";
            break;
        case '"':
            o += "&quot;";
            break;
        default:
            o += c;
        }
    }
    return o;
}

// Whether a relationship's target as written holds a control character: as
// a byte, as a %XX escape or as an XML character reference (&#0; &#x1F;),
// which the XML reader turns into the character itself (a NUL then cutting
// the name short).
bool HoldsControl(std::string_view s)
{
    const auto control = [](unsigned long c) { return c < 0x20 || c == 0x7F; };
    // Parses s[from, to) in the given base and accepts it only when it is non-empty and wholly
    // consumed, so "%1G" or "&#12a;" is not a number.
    const auto number = [&](std::size_t from, std::size_t to, int base, unsigned long& v) {
        const auto r = std::from_chars(s.data() + from, s.data() + to, v, base);
        return from < to && r.ec == std::errc() && r.ptr == s.data() + to;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        unsigned long v = 0;
        if (control(c))
            return true;
        // "%1F" needs two characters after the percent sign and gives 0x1F, a control.
        if (c == '%' && i + 2 < s.size() && number(i + 1, i + 3, 16, v) && control(v))
            return true;
        // "&#x1F;" is read in hex from after the x, and "&#0;" in decimal from after the #, each
        // up to the first semicolon after the ampersand.
        if (c == '&' && i + 1 < s.size() && s[i + 1] == '#') {
            const std::size_t end = s.find(';', i);
            const bool hex = i + 2 < s.size() && (s[i + 2] == 'x' || s[i + 2] == 'X');
            const std::size_t from = i + (hex ? 3 : 2);
            if (end != std::string_view::npos && number(from, end, hex ? 16 : 10, v) && control(v))
                return true;
        }
    }
    return false;
}

} // namespace

Package Package::Read(const std::string& bytes, const std::string& displayName, const PackageLimits& limits)
{
    Package pkg;
    pkg.displayName_ = displayName;
    zip_error_t err;
    zip_error_init(&err);
    // With freep 0, libzip reads bytes in place and never frees them; za is discarded before Read
    // returns, so bytes outlives it.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!src)
        Fail(displayName, ErrorKind::ZipUnreadable, {std::string(zip_error_strerror(&err))});
    std::unique_ptr<zip_t, ZipCloser> za(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err));
    // When opening fails the source is still the caller's, so it is freed here along with the
    // error.
    if (!za) {
        std::string msg = zip_error_strerror(&err);
        zip_source_free(src);
        zip_error_fini(&err);
        Fail(displayName, ErrorKind::ZipDamaged, {msg});
    }
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    // A negative count is libzip's failure result and is refused like too many entries.
    if (n < 0 || static_cast<std::uint64_t>(n) > limits.maxEntries)
        Fail(displayName, ErrorKind::ZipTooManyEntries, {n, limits.maxEntries});
    std::uint64_t total = 0;
    std::vector<char> buf(64 * 1024);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* nm = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!nm)
            Fail(displayName, ErrorKind::ZipEntryNoName, {i});
        std::string name = nm;
        // The content types part is kept even though its brackets make it an invalid part name.
        if (name != "[Content_Types].xml" && !IsValidPartName(name)) {
            zip_stat_t st;
            zip_stat_init(&st);
            // A folder entry is one whose name ends in a slash and whose recorded size is zero. An
            // "xl/" entry that carries data, or any other invalid name such as "a//b", is listed
            // in dropped_.
            const bool folder = !name.empty() && name.back() == '/' &&
                                zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
                                (st.valid & ZIP_STAT_SIZE) && st.size == 0;
            if (!folder) // folder entries carry no part; anything else under such a name is left out
                pkg.dropped_.push_back(std::move(name));
            continue;
        }
        // A name that appears twice is an error rather than one copy silently replacing the other.
        if (pkg.parts_.count(name))
            Fail(displayName, ErrorKind::ZipEntryTwice, {name});
        zip_file_t* zf = zip_fopen_index(za.get(), static_cast<zip_uint64_t>(i), 0);
        if (!zf)
            Fail(displayName, ErrorKind::ZipEntryDamaged, {name, zip_strerror(za.get())});
        std::string data;
        // Sizes come from the bytes actually inflated, 64 KiB at a time, not from the headers.
        // Both limits are checked before a chunk is appended, so data never grows past
        // maxEntrySize.
        for (;;) {
            const zip_int64_t got = zip_fread(zf, buf.data(), buf.size());
            if (got < 0) {
                std::string msg = zip_file_strerror(zf);
                zip_fclose(zf);
                Fail(displayName, ErrorKind::ZipEntryDamaged, {name, msg});
            }
            if (got == 0)
                break;
            // total runs across every entry read so far, so the archive fails as soon as the
            // running sum passes maxTotalSize, whichever entry it is in.
            total += static_cast<std::uint64_t>(got);
            if (data.size() + static_cast<std::size_t>(got) > limits.maxEntrySize) {
                zip_fclose(zf);
                Fail(displayName, ErrorKind::ZipEntryTooLarge, {name, limits.maxEntrySize});
            }
            if (total > limits.maxTotalSize) {
                zip_fclose(zf);
                Fail(displayName, ErrorKind::ZipTooLarge, {limits.maxTotalSize});
            }
            data.append(buf.data(), static_cast<std::size_t>(got));
        }
        // A nonzero result on closing is reported as a checksum failure of that entry.
        if (zip_fclose(zf) != 0)
            Fail(displayName, ErrorKind::ZipChecksum, {name});
        // order_ records each accepted part once, in archive order, which writeZip reproduces.
        pkg.order_.push_back(name);
        pkg.parts_.emplace(std::move(name), std::move(data));
    }
    // The content types part is required; parsing it fills defaults_ and overrides_.
    if (!pkg.has("[Content_Types].xml"))
        Fail(displayName, ErrorKind::PackageNoContentTypes, {});
    pkg.parseContentTypes();
    return pkg;
}

const std::string& Package::part(const std::string& name) const
{
    auto it = parts_.find(name);
    if (it == parts_.end())
        Fail(displayName_, ErrorKind::PackagePartMissing, {name});
    return it->second;
}

void Package::set(const std::string& name, std::string bytes)
{
    // Replacing an existing part keeps its place in order_; only a new name is appended.
    auto [it, inserted] = parts_.insert_or_assign(name, std::move(bytes));
    if (inserted)
        order_.push_back(name);
}

void Package::remove(const std::string& name)
{
    // The override is dropped even for a name that was never a part, so contentType for it falls
    // back to the defaults.
    if (parts_.erase(name))
        std::erase(order_, name);
    overrides_.erase(name);
}

void Package::parseContentTypes()
{
    const std::string& xml = part("[Content_Types].xml");
    pugi::xml_document doc;
    if (const std::string err = LoadXml(doc, xml); !err.empty())
        Fail(displayName_, ErrorKind::InFile, {"[Content_Types].xml", err});
    // Children other than Default and Override are ignored; a repeated extension or part name
    // keeps its last value.
    for (auto n : doc.document_element().children()) {
        const std::string tag = n.name();
        if (tag == "Default")
            defaults_[Lower(n.attribute("Extension").value())] = n.attribute("ContentType").value();
        else if (tag == "Override")
            overrides_[StripSlash(n.attribute("PartName").value())] = n.attribute("ContentType").value();
    }
}

std::string Package::contentType(const std::string& name) const
{
    // An override wins over the extension's default. Without one, "xl/media/Image1.PNG" looks up
    // "png"; a name with no dot gives an empty string.
    if (auto it = overrides_.find(name); it != overrides_.end())
        return it->second;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        if (auto it = defaults_.find(Lower(name.substr(dot + 1))); it != defaults_.end())
            return it->second;
    return {};
}

void Package::setOverride(const std::string& name, const std::string& type)
{
    overrides_[name] = type;
}

std::string Package::contentTypesXml(const std::map<std::string, std::string>& replaced,
                                     const std::map<std::string, MadePart>& made) const
{
    std::string o = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    for (const auto& [ext, type] : defaults_)
        o +=
            "<Default Extension=\"" + XmlEscapeAttr(ext) + "\" ContentType=\"" + XmlEscapeAttr(type) + "\"/>";
    // Overrides for names that are neither stored, replaced nor made are left out, so the list
    // names no absent part; defaults are all written.
    for (const auto& [name, type] : overrides_)
        if (parts_.count(name) || replaced.count(name) || made.count(name))
            o += "<Override PartName=\"/" + XmlEscapeAttr(name) + "\" ContentType=\"" + XmlEscapeAttr(type) +
                 "\"/>";
    return o + "</Types>";
}

std::string Package::RelsPartOf(const std::string& source)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and "" for the package itself gives
    // "_rels/.rels".
    const auto slash = source.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + source + ".rels";
    return source.substr(0, slash + 1) + "_rels/" + source.substr(slash + 1) + ".rels";
}

bool Package::IsValidPartName(std::string_view name)
{
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    auto unreserved = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.' || c == '_' || c == '~';
    };
    const std::string_view subDelims = "!$&'()*+,;=:@";
    std::size_t segment = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        // A segment ends at each slash and at the end of the name. i == segment means the segment
        // is empty, and a final dot rejects ".", ".." and "name." alike.
        if (i == name.size() || name[i] == '/') {
            // Covers empty segments (leading, doubled or trailing slash), "." and "..".
            if (i == segment || name[i - 1] == '.')
                return false;
            segment = i + 1;
            continue;
        }
        const auto c = static_cast<unsigned char>(name[i]);
        // Bytes at or above 0x80 are accepted as they are, so UTF-8 text needs no escaping.
        if (c >= 0x80 || unreserved(c) || subDelims.find(static_cast<char>(c)) != std::string_view::npos)
            continue;
        // An escape needs two hex digits and may not encode a separator, a control character or an
        // unreserved character; so "%41" is refused, while "%20" passes.
        if (c != '%' || i + 2 >= name.size() || hex(name[i + 1]) < 0 || hex(name[i + 2]) < 0)
            return false;
        const auto v = static_cast<unsigned char>(hex(name[i + 1]) * 16 + hex(name[i + 2]));
        if (v == '/' || v == '\\' || v < 0x20 || v == 0x7F || unreserved(v))
            return false;
        i += 2;
    }
    return true;
}

std::string Package::ResolveTarget(const std::string& source, const std::string& target)
{
    // A scheme ("file:", "http:") or a network path makes the target a
    // reference outside the package.
    const auto schemeEnd = target.find_first_of(":/?#");
    // A colon before any of / ? # marks a scheme, so "file:x" is outside the package, while
    // "x/y:z" is a path because its first delimiter is a slash.
    if ((schemeEnd != std::string::npos && schemeEnd > 0 && target[schemeEnd] == ':') ||
        target.starts_with("//"))
        return {};
    std::string path;
    // A leading slash makes the target start at the package root; otherwise the target follows the
    // source's folder. For example, source "xl/workbook.xml" with target "worksheets/sheet1.xml"
    // gives "xl/worksheets/sheet1.xml".
    if (!target.empty() && target[0] == '/') {
        path = target.substr(1);
    } else {
        const auto slash = source.rfind('/');
        path = (slash == std::string::npos ? std::string() : source.substr(0, slash + 1)) + target;
    }
    std::vector<std::string> segs;
    std::size_t i = 0;
    while (i <= path.size()) {
        auto j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string seg = path.substr(i, j - i);
        // ".." removes the previous segment and is ignored at the root, so "../../a" from
        // "xl/w.xml" gives "a"; empty and "." segments are dropped.
        if (seg == "..") {
            if (!segs.empty())
                segs.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segs.push_back(seg);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& s : segs)
        out += (out.empty() ? "" : "/") + s;
    // The cleaned path must still be a valid part name, or the result is empty.
    return IsValidPartName(out) ? out : std::string();
}

std::vector<Relationship> Package::relationships(const std::string& source) const
{
    std::vector<Relationship> rels;
    const std::string relsName = RelsPartOf(source);
    // A source without a .rels part has no relationships.
    if (!has(relsName))
        return rels;
    const std::string& xml = part(relsName);
    pugi::xml_document doc;
    if (const std::string err = LoadXml(doc, xml); !err.empty())
        Fail(displayName_, ErrorKind::InFile, {relsName, err});
    // The targets as written, character references left as they are: the
    // one read would have lost what follows a NUL.
    pugi::xml_document written;
    // Expanding neither entities nor character references, so each Target here is the text exactly
    // as written.
    written.load_buffer(xml.data(), xml.size(),
                        pugi::parse_default & ~(pugi::parse_escapes | pugi::parse_wconv_attribute));
    std::vector<std::string_view> targets;
    for (auto n : written.document_element().children("Relationship"))
        targets.emplace_back(n.attribute("Target").value());
    // Both parses list the Relationship elements in the same order, so the i-th target as written
    // belongs to the i-th relationship read; external targets are not checked.
    std::size_t i = 0;
    for (auto n : doc.document_element().children("Relationship")) {
        Relationship r;
        r.id = n.attribute("Id").value();
        r.type = n.attribute("Type").value();
        r.target = n.attribute("Target").value();
        r.external = std::string(n.attribute("TargetMode").value()) == "External";
        if (!r.external && (i >= targets.size() || HoldsControl(targets[i])))
            Fail(displayName_, ErrorKind::RelTargetControl, {relsName, r.id});
        ++i;
        rels.push_back(std::move(r));
    }
    return rels;
}

void Package::setRelationships(const std::string& source, const std::vector<Relationship>& rels)
{
    std::string o = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& r : rels) {
        // Relationships are written in the order given, and the part is stored through set, so a
        // new .rels part goes to the end of order_.
        o += "<Relationship Id=\"" + XmlEscapeAttr(r.id) + "\" Type=\"" + XmlEscapeAttr(r.type) +
             "\" Target=\"" + XmlEscapeAttr(r.target) + "\"";
        if (r.external)
            o += " TargetMode=\"External\"";
        o += "/>";
    }
    o += "</Relationships>";
    set(RelsPartOf(source), std::move(o));
}

std::string Package::writeZip(const std::map<std::string, std::string>& replaced,
                              const ZipWriteLimits& limits) const
{
    return writeZip(replaced, {}, limits);
}

std::string Package::writeZip(const std::map<std::string, std::string>& replaced,
                              const std::map<std::string, MadePart>& made, const ZipWriteLimits& limits) const
{
    ZipBuffer out;
    writeZip(out, replaced, made, limits);
    return out.take();
}

void Package::writeZip(ZipOutput& out, const std::map<std::string, std::string>& replaced,
                       const std::map<std::string, MadePart>& made, const ZipWriteLimits& limits) const
{
    const std::string typesName = "[Content_Types].xml";
    const std::string types = contentTypesXml(replaced, made);
    // The entries in the order they were read, new parts after them: each
    // with its bytes, or the writer that makes them.
    struct Source {
        const std::string* data = nullptr;
        const MadePart* made = nullptr;
    };
    std::vector<std::string> names;
    std::vector<Source> sources;
    // Every name but the content types part must be valid, so a bad name from replaced or made is
    // refused before anything is written.
    const auto add = [&](const std::string& name, const std::string* data, const MadePart* make) {
        if (name != typesName && !IsValidPartName(name))
            Fail(displayName_, ErrorKind::PartNameRefused, {name});
        names.push_back(name);
        sources.push_back({data, make});
    };
    const auto addPart = [&](const std::string& name, const std::string* stored) {
        // A made part wins over replaced bytes of the same name, and replaced bytes win over the
        // stored ones.
        if (const auto m = made.find(name); m != made.end())
            add(name, nullptr, &m->second);
        else if (const auto r = replaced.find(name); r != replaced.end())
            add(name, &r->second, nullptr);
        else
            add(name, stored, nullptr);
    };
    // Content types given among the parts (a package built from scratch)
    // take the place of the ones made from the package's lists.
    const auto givenTypes = replaced.find(typesName);
    // The content types part always comes first, taken from replaced when given there, else built
    // from defaults_ and overrides_.
    add(typesName, givenTypes != replaced.end() ? &givenTypes->second : &types, nullptr);
    for (const auto& name : order_) {
        if (name == typesName)
            continue;
        // parts_.at does not fail here, since set, remove and Read keep order_ and parts_ to the
        // same names.
        addPart(name, &parts_.at(name));
    }
    // New parts in the order of their names, whichever way they come.
    std::map<std::string_view, const std::string*> fresh;
    // fresh is keyed by view, so a name in both replaced and made is added once, and new names
    // come out sorted; each pointer is to its map's own key.
    for (const auto& [name, data] : replaced)
        if (name != typesName && !parts_.count(name))
            fresh.emplace(name, &name);
    for (const auto& [name, make] : made)
        if (name != typesName && !parts_.count(name))
            fresh.emplace(name, &name);
    for (const auto& [view, name] : fresh)
        addPart(*name, nullptr);

    // What the archive cannot hold is refused before any work is done on
    // it; a made part's size, once it is made.
    ZipWriter zip(displayName_, std::move(names), out, limits);
    // Parts whose bytes are known are size-checked before any compression starts.
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sources[i].data)
            zip.checkSize(i, sources[i].data->size());

    // The parts are compressed side by side, one task each, begun in the
    // archive's order: the part whose turn it is goes straight out, the
    // ones after it hold a little of theirs and then wait (ZipWriter). The
    // made parts (the sheets) are made by their tasks. The bytes are the
    // same however the tasks are scheduled, and an error is that of the
    // first entry that has one.
    std::vector<std::function<void()>> tasks;
    tasks.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i)
        tasks.emplace_back([&zip, &sources, i] {
            zip.write(i, [&source = sources[i]](PartCompressor& c) {
                if (source.made)
                    source.made->write(c);
                else
                    c.add(*source.data);
            });
        });
    RunTasks(tasks);
    // finish is called only after RunTasks returns.
    zip.finish();
}

std::string ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxSize)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw SpreadsheetError(ErrorKind::FileCannotOpen, {Utf8FromPath(path)});
    // The size is found by seeking to the end and checked against maxSize before any buffer is
    // allocated.
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size < 0)
        throw SpreadsheetError(ErrorKind::FileCannotRead, {Utf8FromPath(path)});
    if (static_cast<std::uint64_t>(size) > maxSize)
        throw SpreadsheetError(ErrorKind::FileTooLarge, {Utf8FromPath(path), maxSize});
    in.seekg(0);
    std::string data(static_cast<std::size_t>(size), '\0');
    // A read that cannot fill the buffer is reported as unreadable.
    if (!in.read(data.data(), size))
        throw SpreadsheetError(ErrorKind::FileCannotRead, {Utf8FromPath(path)});
    return data;
}

} // namespace velt::excel
