// A stand-in for the main window as the commands see it (CommandHost): the list as rows of
// texts, the tag fields as texts with their ticks, and a record of what the commands showed and
// asked. Free of Qt; no window is made.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_host.h"
#include "commands/list_columns.h"
#include "filelist/scan.h"
#include "tags/media_tag_access.h"
#include "tags/row_reader.h"

namespace twtest {

// Host() gives the CommandHost over its state; the list's cells can be read and set directly too.
class FakeHost {
public:
    using Answer = CommandHost::Answer;

    // A row: its cells by column (the name, the path, the mode) and its fields' cells, kept
    // apart by field index.
    struct Row {
        std::vector<std::string> cells = std::vector<std::string>(kFileListColumnCount);
        std::array<std::string, kTagFieldCount> fields{};
    };
    std::vector<Row> rows;
    std::vector<int> selected;
    int current = -1;

    std::array<std::string, kTagFieldCount> fields{};
    std::array<bool, kTagFieldCount> takesPart{};
    std::array<bool, kTagFieldCount> asFilled{};
    bool fieldsOverLimit = false; // TakeFieldTexts fails
    std::string path;             // the path box

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool yes = true;                   // the answer to a Yes/No question
    Answer answer = Answer::Yes;       // the answer to a Yes/No/Cancel question
    std::vector<std::string> statuses; // every status line, in order
    std::string percent;
    int progressLower = 0, progressUpper = 0, progressPos = 0, steps = 0;
    int waits = 0;    // wait cursors held now
    int commands = 0; // commands begun
    bool inCommand = false;
    bool stopped = false;
    std::function<void()> stop;
    std::vector<int> shownRows; // ShowRowInFields, in order
    int detailsShown = 0;       // ShowFileDetails
    int scanPumps = 0, scanCounts = 0, rowsRead = 0;
    std::function<void(const std::string& path)> onFileJobStart;
    UndoRecord undo;

    FakeHost() { takesPart.fill(true); }

    // Selects every row, and the first becomes the current one.
    void SelectAll() {
        selected.clear();
        for (int row = 0; row < static_cast<int>(rows.size()); ++row)
            selected.push_back(row);
        current = rows.empty() ? -1 : 0;
    }
    // Escape, as the window's pump would take it during a command.
    void Stop() {
        if (stop)
            stop();
        stopped = true;
    }

    int RowCount() { return static_cast<int>(rows.size()); }
    std::string Cell(int row, int column) {
        if (row < 0 || row >= RowCount() || column < 0 || column >= kFileListColumnCount)
            return {};
        return rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
    }
    void SetCell(int row, int column, const std::string& text) {
        rows.at(static_cast<std::size_t>(row)).cells.at(static_cast<std::size_t>(column)) = text;
    }
    std::string FieldCell(int row, std::size_t field) {
        return rows.at(static_cast<std::size_t>(row)).fields.at(field);
    }
    void SetFieldCell(int row, std::size_t field, const std::string& text) {
        rows.at(static_cast<std::size_t>(row)).fields.at(field) = text;
    }
    int AppendRow(const std::string& name) {
        rows.emplace_back();
        rows.back().cells[kColFileName] = name;
        return RowCount() - 1;
    }

    void SetProgressRange(int lower, int upper) {
        progressLower = progressPos = lower;
        progressUpper = upper;
    }

    CommandHost Host() {
        CommandHost host;
        host.SelectedRows = [this] { return selected; };
        host.RowCount = [this] { return RowCount(); };
        host.CurrentRow = [this] { return current; };
        host.CellText = [this](int row, int column) { return Cell(row, column); };
        host.SetCellText = [this](int row, int column, const std::string& text) {
            SetCell(row, column, text);
        };
        host.FieldCell = [this](int row, std::size_t field) { return FieldCell(row, field); };
        host.SetFieldCell = [this](int row, std::size_t field, const std::string& text) {
            SetFieldCell(row, field, text);
        };
        host.AppendRow = [this](const std::string& name) { return AppendRow(name); };
        host.TakeFieldTexts = [this] { return !fieldsOverLimit; };
        host.FieldText = [this](std::size_t field) { return fields.at(field); };
        host.SetFieldText = [this](std::size_t field, const std::string& text) {
            fields.at(field) = text;
        };
        host.FieldTakesPart = [this](std::size_t field) { return takesPart.at(field); };
        host.FieldAsFilled = [this](std::size_t field) { return asFilled.at(field); };
        host.ShowFieldTexts = [] {};
        host.ShowRowInFields = [this](int row) { shownRows.push_back(row); };
        host.ShowFileDetails = [this] { ++detailsShown; };
        host.ShowPath = [this](const std::string& shown) { path = shown; };
        host.BeginWait = [this] { ++waits; };
        host.EndWait = [this] { --waits; };
        host.SetStatus = [this](const std::string& text) { statuses.push_back(text); };
        host.SetPercentText = [this](const std::string& text) { percent = text; };
        host.SetProgressRange = [this](int lower, int upper) { SetProgressRange(lower, upper); };
        host.SetProgressPos = [this](int pos) { progressPos = pos; };
        host.StepProgress = [this] { ++steps; };
        host.BeginCommand = [this](int range) {
            ++commands;
            inCommand = true;
            stopped = false;
            SetProgressRange(0, range);
        };
        host.EndCommand = [this] {
            inCommand = false;
            stopped = false;
            stop = nullptr;
        };
        host.PumpCommandEvents = [] {};
        host.PumpScanEvents = [this] { ++scanPumps; };
        host.CommandStopped = [this] { return stopped; };
        host.OnStopCommand = [this](std::function<void()> onStop) { stop = std::move(onStop); };
        host.ShowMessage = [this](const std::string& text) { messages.push_back(text); };
        host.AskYesNo = [this](const std::string& question) {
            questions.push_back(question);
            return yes;
        };
        host.AskYesNoCancel = [this](const std::string& question) {
            questions.push_back(question);
            return answer;
        };
        host.Undo = [this]() -> UndoRecord& { return undo; };
        host.FileJobStarting = [this](const std::string& file) {
            if (onFileJobStart)
                onFileJobStart(file);
        };
        host.ScanCounted = [this] { ++scanCounts; };
        host.RowRead = [this] { ++rowsRead; };
        return host;
    }
};

// The field index of a field name.
inline std::size_t FieldOf(const char* name) {
    return static_cast<std::size_t>(&TagFieldNamed(name) - kTagFields);
}

// The field's text as the tag layer reads it from the file.
inline std::string TagOf(const std::string& file, const char* name) {
    CMediaTagAccess access;
    return (access.*TagFieldNamed(name).getter)(file);
}

// The fields in the order the window writes them (Genre before Track).
inline constexpr std::size_t kWriteOrder[] = {0, 1, 2, 3, 4, 6, 5};

// Appends the row of each file as the scan would, all selected, the first current.
inline void AddRows(FakeHost& fake, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        TagRow row;
        ReadTagRow(path, &row);
        AppendFileRow(fake.Host(), path, row);
    }
    fake.SelectAll();
}

} // namespace twtest
