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
#include "tags/media_tag_access.h"
#include "tags/row_reader.h"

namespace twtest {

class FakeHost : public CommandHost {
public:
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

    std::vector<int> SelectedRows() override { return selected; }
    int RowCount() override { return static_cast<int>(rows.size()); }
    int CurrentRow() override { return current; }
    std::string Cell(int row, int column) override {
        if (row < 0 || row >= RowCount() || column < 0 || column >= kFileListColumnCount)
            return {};
        return rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
    }
    void SetCell(int row, int column, const std::string& text) override {
        rows.at(static_cast<std::size_t>(row)).cells.at(static_cast<std::size_t>(column)) = text;
    }
    std::string FieldCell(int row, std::size_t field) override {
        return rows.at(static_cast<std::size_t>(row)).fields.at(field);
    }
    void SetFieldCell(int row, std::size_t field, const std::string& text) override {
        rows.at(static_cast<std::size_t>(row)).fields.at(field) = text;
    }
    int AppendRow(const std::string& name) override {
        rows.emplace_back();
        rows.back().cells[kColFileName] = name;
        return RowCount() - 1;
    }

    bool TakeFieldTexts() override { return !fieldsOverLimit; }
    std::string FieldText(std::size_t field) override { return fields.at(field); }
    void SetFieldText(std::size_t field, const std::string& text) override {
        fields.at(field) = text;
    }
    bool FieldTakesPart(std::size_t field) override { return takesPart.at(field); }
    bool FieldAsFilled(std::size_t field) override { return asFilled.at(field); }
    void ShowFieldTexts() override {}
    void ShowRowInFields(int row) override { shownRows.push_back(row); }
    void ShowPath(const std::string& shown) override { path = shown; }

    void BeginWait() override { ++waits; }
    void EndWait() override { --waits; }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void SetPercentText(const std::string& text) override { percent = text; }
    void SetProgressRange(int lower, int upper) override {
        progressLower = progressPos = lower;
        progressUpper = upper;
    }
    void SetProgressPos(int pos) override { progressPos = pos; }
    void StepProgress() override { ++steps; }
    void BeginCommand(int range) override {
        ++commands;
        inCommand = true;
        stopped = false;
        SetProgressRange(0, range);
    }
    void EndCommand() override {
        inCommand = false;
        stopped = false;
        stop = nullptr;
    }
    void PumpCommandEvents() override {}
    void PumpScanEvents() override { ++scanPumps; }
    bool CommandStopped() override { return stopped; }
    void OnStopCommand(std::function<void()> onStop) override { stop = std::move(onStop); }

    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string& question) override {
        questions.push_back(question);
        return yes;
    }
    Answer AskYesNoCancel(const std::string& question) override {
        questions.push_back(question);
        return answer;
    }

    UndoRecord& Undo() override { return undo; }
    void OnFileJobStart(const std::string& file) override {
        if (onFileJobStart)
            onFileJobStart(file);
    }
    void OnScanCounted() override { ++scanCounts; }
    void OnRowRead() override { ++rowsRead; }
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

} // namespace twtest
