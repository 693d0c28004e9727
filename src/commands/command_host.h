// What a command over the file list sees of the main window: the rows and their cells, the tag
// fields, the progress, Escape, messages and the undo record. The window implements it over its
// controls (app/window_host.h); a test implements it over plain data. Rows count from 0; columns
// are those of commands/list_columns.h; a tag field is its index in kTagFields
// (tags/media_tag_access.h), and only the fields with a setter are edited.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "commands/undo_record.h"

class CommandHost {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~CommandHost() = default;

    // ---- The file list. ----
    // The selected rows, top to bottom.
    virtual std::vector<int> SelectedRows() = 0;
    virtual int RowCount() = 0;
    // The row shown in the fields; -1 for none.
    virtual int CurrentRow() = 0;
    // A cell's text; "" for a row or column that is not there.
    virtual std::string Cell(int row, int column) = 0;
    virtual void SetCell(int row, int column, const std::string& text) = 0;
    // The cell of a tag field, by the field's index.
    virtual std::string FieldCell(int row, std::size_t field) = 0;
    virtual void SetFieldCell(int row, std::size_t field, const std::string& text) = 0;
    // A new last row whose file-name cell is name; returns its number.
    virtual int AppendRow(const std::string& name) = 0;

    // ---- The tag fields (the fields with a setter). ----
    // Takes the texts of the field controls; false when one is over its limit (the window has
    // said so) and the texts are then as they were.
    virtual bool TakeFieldTexts() = 0;
    virtual std::string FieldText(std::size_t field) = 0;
    virtual void SetFieldText(std::size_t field, const std::string& text) = 0;
    // The field takes part in a write: its check box is ticked and enabled.
    virtual bool FieldTakesPart(std::size_t field) = 0;
    // The field still holds the text that the row shown last put into it.
    virtual bool FieldAsFilled(std::size_t field) = 0;
    // The fields' texts into their controls.
    virtual void ShowFieldTexts() = 0;
    // The row's cells into the fields (and its file's details), then shown; -1: empty texts.
    virtual void ShowRowInFields(int row) = 0;
    // The path box shows path.
    virtual void ShowPath(const std::string& path) = 0;

    // ---- Progress, the window's events and Escape. ----
    // The wait cursor, counted: each Begin has its End.
    virtual void BeginWait() = 0;
    virtual void EndWait() = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetPercentText(const std::string& text) = 0;
    // The progress bar: SetProgressRange also moves it to lower, with a step of one.
    virtual void SetProgressRange(int lower, int upper) = 0;
    virtual void SetProgressPos(int pos) = 0;
    virtual void StepProgress() = 0;
    // A command over files begins (range: the bar's steps): input other than Escape is held off
    // and Escape stops the command, until EndCommand, which puts back the bar and the percent
    // text of a scan that was running.
    virtual void BeginCommand(int range) = 0;
    virtual void EndCommand() = 0;
    // Lets the window's waiting events through during a command (Escape stops it) or during a
    // scan's read pass (Escape cancels the scan).
    virtual void PumpCommandEvents() = 0;
    virtual void PumpScanEvents() = 0;
    // Escape or the close box stopped the running command.
    virtual bool CommandStopped() = 0;
    // stop runs when the command is stopped, before CommandStopped() turns true; null: nothing.
    virtual void OnStopCommand(std::function<void()> stop) = 0;

    // ---- Messages. ----
    virtual void ShowMessage(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& question) = 0;
    virtual Answer AskYesNoCancel(const std::string& question) = 0;

    // ---- State kept between commands. ----
    // The files the last command changed, as they were.
    virtual UndoRecord& Undo() = 0;
    // Runs as a command starts on a file: on a worker thread for the commands that write tags,
    // so it must not touch the window. The window does nothing; tests hold a file back with it.
    virtual void OnFileJobStart(const std::string& path) = 0;
    // Run between a scan's count pass and its read pass, and after each row of the read pass
    // once the status line shows it. The window does nothing; tests look at the scan with them.
    virtual void OnScanCounted() = 0;
    virtual void OnRowRead() = 0;
};
