/*
 * Holds the workbook's defined names as plain records. load reads each <definedName> into a name,
 * a scope, a formula and the remaining attributes, and save writes them back, replacing the whole
 * list. Lookup, resolution and rewriting work on the stored formula text through the formula
 * reference scanner.
 */
#include "excel/DefinedNames.h"

#include "excel/FormulaRefs.h"

namespace velt::excel {

void DefinedNames::load(pugi::xml_node list)
{
    for (auto n : list.children("definedName")) {
        DefinedName dn;
        dn.name = n.attribute("name").value();
        // Without localSheetId the name has workbook scope and localSheet stays empty.
        if (auto ls = n.attribute("localSheetId"))
            dn.localSheet = ls.as_int();
        dn.formula = n.text().get();
        for (auto a : n.attributes()) {
            const std::string_view k = a.name();
            if (k != "name" && k != "localSheetId")
                dn.attrs.emplace_back(a.name(), a.value());
        }
        names.push_back(std::move(dn));
    }
}

void DefinedNames::save(pugi::xml_node root) const
{
    auto list = root.child("definedNames");
    // With no names the element is removed, not left empty.
    if (names.empty()) {
        if (list)
            root.remove_child(list);
        return;
    }
    if (!list) {
        // After sheets/functionGroups/externalReferences, before calcPr and the rest.
        pugi::xml_node after = root.child("externalReferences");
        if (!after)
            after = root.child("functionGroups");
        if (!after)
            after = root.child("sheets");
        list = after ? root.insert_child_after("definedNames", after) : root.append_child("definedNames");
    }
    // The list is rebuilt from the stored names each time. Each one gets name, then localSheetId,
    // then the kept attributes in attrs order, then the formula as text.
    while (list.first_child())
        list.remove_child(list.first_child());
    for (const auto& dn : names) {
        auto n = list.append_child("definedName");
        n.append_attribute("name") = dn.name.c_str();
        if (dn.localSheet)
            n.append_attribute("localSheetId") = *dn.localSheet;
        for (const auto& [k, v] : dn.attrs)
            n.append_attribute(k.c_str()) = v.c_str();
        n.text().set(dn.formula.c_str());
    }
}

const DefinedName* DefinedNames::find(const std::string& name, int sheetIndex) const
{
    const DefinedName* global = nullptr;
    for (const auto& dn : names) {
        if (!SameSheetName(dn.name, name))
            continue;
        // A sheet-scoped match returns at once. Otherwise the first workbook-scoped match is kept,
        // so a later duplicate is ignored.
        if (dn.localSheet && *dn.localSheet == sheetIndex)
            return &dn;
        if (!dn.localSheet && !global)
            global = &dn;
    }
    return global;
}

std::optional<NamedArea> DefinedNames::Resolve(const DefinedName& dn)
{
    std::optional<NamedArea> out;
    bool first = true;
    std::string rest;
    RewriteFormula(dn.formula, [&](FormulaRef& r) {
        // Only the first reference decides: if it has no sheet, is #REF! or names a span such as
        // "Sheet1:Sheet3", the result stays empty even when later references would qualify. The
        // callback returns false, so nothing is rewritten.
        if (first && r.hasSheet && !r.invalid && r.sheet.find(':') == std::string::npos) {
            out = NamedArea{r.sheet, Area{r.r1, r.c1, r.r2, r.c2}};
        }
        first = false;
        return false;
    });
    return out;
}

void DefinedNames::rewrite(const std::function<bool(FormulaRef&)>& fn)
{
    for (auto& dn : names)
        dn.formula = RewriteFormula(dn.formula, fn);
}

void DefinedNames::sheetInserted(int at)
{
    // Only scopes at or after the inserted index move; workbook-scoped names are left alone.
    for (auto& dn : names)
        if (dn.localSheet && *dn.localSheet >= at)
            ++*dn.localSheet;
}

} // namespace velt::excel
