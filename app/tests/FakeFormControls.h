/*
 * Gives each window control an in-memory fake that keeps what was last set on it, plus a few
 * counters, so tests can read the form's effects directly. FormFixture wires the fakes into a
 * FormControls, builds a ReportForm with its files in a private temporary folder, and fixes the
 * month names, the current time and the default base folder. A test constructs the fixture, may
 * write settings bytes, and then calls start, which runs FormCreate as an event.
 */
#pragma once
// In-memory stand-ins for the main window's controls, and a form wired to
// them with its program file in a private temporary folder.
#include "app/core/FormControls.h"
#include "app/core/FormRules.h"
#include "app/core/ReportForm.h"
#include "app/tests/FakeListControls.h"
#include "tests/support/FakeFeedback.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace velt::testing {

class FakeTextBox final : public ITextBox {
  public:
    std::string value;
    // `sets` counts setText calls, so a test can tell whether the form wrote the box at all, even
    // when it wrote the same text.
    int sets = 0;
    std::string text() const override { return value; }
    void setText(const std::string& s) override
    {
        value = s;
        ++sets;
    }
};

// `selected` of -1 means no selection, and clear returns to it; itemText uses at, so an index out
// of range throws std::out_of_range.
class FakeComboBox final : public IComboBox {
  public:
    std::vector<std::string> items;
    int selected = -1;
    void clear() override
    {
        items.clear();
        selected = -1;
    }
    void add(const std::string& s) override { items.push_back(s); }
    int count() const override { return static_cast<int>(items.size()); }
    std::string itemText(int i) const override { return items.at(i); }
    int selectedIndex() const override { return selected; }
    void setSelectedIndex(int i) override { selected = i; }
};

class FakeNumberBox final : public INumberBox {
  public:
    double number = 0;
    double value() const override { return number; }
    void setValue(double v) override { number = v; }
};

class FakeTextLine final : public ITextLine {
  public:
    std::string text;
    void setText(const std::string& utf8) override { text = utf8; }
};

class FakeButton final : public IButton {
  public:
    bool enabled = true;
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool e) override { enabled = e; }
};

class FakeListCaption final : public IListCaption {
  public:
    std::string words, count, toolTip;
    void setCaption(const std::string& w, const std::string& c) override
    {
        words = w;
        count = c;
    }
    void setToolTip(const std::string& t) override { toolTip = t; }
};

class FakeApplication final : public IApplication {
  public:
    bool endRequested = false;
    void requestEnd() override { endRequested = true; }
};

inline const std::vector<std::string>& RussianMonths()
{
    // Built once, on the first call, and returned by reference, so every fixture shares the same
    // vector.
    static const std::vector<std::string> m = {"Январь",   "Февраль", "Март",   "Апрель",
                                               "Май",      "Июнь",    "Июль",   "Август",
                                               "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    return m;
}

// A program "velt-report" in a private folder, with every control faked.
struct FormFixture {
    TempFolder folder;
    const std::filesystem::path dir = folder.path();
    FakeTextBox DEPgPath, FEXlt;
    FakeComboBox CBMonth;
    FakeNumberBox RXYear;
    FakeButton SBExec;
    FakeCheckList RXCategory;
    FakeListBox LB[3];
    FakeListCaption GB[3];
    FakeMessages messages;
    RecordingProgress progress;
    FakeApplication application;
    FakeTextLine folderNote;
    // The form is made in the constructor body, after the controls' addresses are placed in `ui`,
    // and so it is held by pointer.
    std::unique_ptr<ReportForm> form;

    // `places`: where the form keeps its files, given the private folder;
    // none: a portable copy, the program "velt-report" in that folder.
    explicit FormFixture(const std::function<FilePlaces(const std::filesystem::path&)>& places = {})
    {
        FormControls ui;
        ui.DEPgPath = &DEPgPath;
        ui.FEXlt = &FEXlt;
        ui.CBMonth = &CBMonth;
        ui.RXYear = &RXYear;
        ui.SBExec = &SBExec;
        ui.RXCategory = &RXCategory;
        ui.LB = {&LB[0], &LB[1], &LB[2]};
        ui.GB = {&GB[0], &GB[1], &GB[2]};
        ui.messages = &messages;
        ui.progress = &progress;
        ui.application = &application;
        ui.folderNote = &folderNote;
        // Without `places`, the form gets the path of "velt-report" inside the private folder, as
        // a portable copy does.
        form = places ? std::make_unique<ReportForm>(ui, places(dir))
                      : std::make_unique<ReportForm>(ui, (dir / "velt-report").string());
        form->monthNames = RussianMonths();
        // The current time is fixed at half a day past a fixed day's serial, so results that
        // depend on today repeat from run to run.
        form->today = [] { return DateSerial(2025, 5, 1) + 0.5; };
        // The default base folder lies inside the private folder, so nothing outside it is read or
        // written.
        form->defaultBasePath = (dir / "home").string();
    }
    // Copying is deleted because the form was handed the addresses of this fixture's own controls;
    // a copy would still point at the original's.
    FormFixture(const FormFixture&) = delete;
    FormFixture& operator=(const FormFixture&) = delete;

    std::string settings() const { return form->SettingsPath(); }
    void writeSettings(const std::string& bytes) const { WriteBytes(settings(), bytes); }
    std::string readSettings() const { return ReadBytes(settings()); }
    void start()
    {
        // FormCreate is run through RunEvent, the same way a real window event would reach it.
        form->RunEvent([this] { form->FormCreate(); });
    }
};

} // namespace velt::testing
