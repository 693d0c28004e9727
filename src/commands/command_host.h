// What a command over the file list sees of the main window: the rows and their cells, the tag
// fields, the progress, Escape, messages and the undo record, as one function each. The window
// fills them over its controls (CTagEditorDlg::Host, app/window_host.cpp); a test fills them over
// plain data. Every member is set. Rows count from 0; columns are those of
// commands/list_columns.h; a tag field is its index in kTagFields (tags/media_tag_access.h), and
// only the fields with a setter are edited. A command takes the host as a const reference.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "commands/undo_record.h"

struct CommandHost {
    enum class Answer { Yes, No, Cancel };

    // ---- The file list. ----
    // The selected rows, top to bottom.
    std::function<std::vector<int>()> SelectedRows;
    std::function<int()> RowCount;
    // The row shown in the fields; -1 for none.
    std::function<int()> CurrentRow;
    // A cell's text; "" for a row or column that is not there.
    std::function<std::string(int row, int column)> CellText;
    std::function<void(int row, int column, const std::string& text)> SetCellText;
    // The cell of a tag field, by the field's index.
    std::function<std::string(int row, std::size_t field)> FieldCell;
    std::function<void(int row, std::size_t field, const std::string& text)> SetFieldCell;
    // A new last row whose file-name cell is name; returns its number.
    std::function<int(const std::string& name)> AppendRow;

    // ---- The tag fields (the fields with a setter). ----
    // Takes the texts of the field controls; false when one is over its limit (the window has
    // said so) and the texts are then as they were.
    std::function<bool()> TakeFieldTexts;
    std::function<std::string(std::size_t field)> FieldText;
    std::function<void(std::size_t field, const std::string& text)> SetFieldText;
    // The field takes part in a write: its check box is ticked and enabled.
    std::function<bool(std::size_t field)> FieldTakesPart;
    // The field still holds the text that the row shown last put into it.
    std::function<bool(std::size_t field)> FieldAsFilled;
    // The fields' texts into their controls.
    std::function<void()> ShowFieldTexts;
    // The row's cells into the fields (and its file's details), then shown; -1: empty texts.
    std::function<void(int row)> ShowRowInFields;
    // The Audio info group shows the details of the path box's file as it is now; the fields
    // keep their texts.
    std::function<void()> ShowFileDetails;
    // The path box shows path.
    std::function<void(const std::string& path)> ShowPath;

    // ---- Progress, the window's events and Escape. ----
    // The wait cursor, counted: each Begin has its End.
    std::function<void()> BeginWait;
    std::function<void()> EndWait;
    std::function<void(const std::string& text)> SetStatus;
    std::function<void(const std::string& text)> SetPercentText;
    // The progress bar: SetProgressRange also moves it to lower, with a step of one.
    std::function<void(int lower, int upper)> SetProgressRange;
    std::function<void(int pos)> SetProgressPos;
    std::function<void()> StepProgress;
    // A command over files begins (range: the bar's steps): input other than Escape is held off
    // and Escape stops the command, until EndCommand, which puts back the bar and the percent
    // text of a scan that was running.
    std::function<void(int range)> BeginCommand;
    std::function<void()> EndCommand;
    // Lets the window's waiting events through during a command (Escape stops it) or during a
    // scan's read pass (Escape cancels the scan).
    std::function<void()> PumpCommandEvents;
    std::function<void()> PumpScanEvents;
    // Escape or the close box stopped the running command.
    std::function<bool()> CommandStopped;
    // stop runs when the command is stopped, before CommandStopped() turns true; null: nothing.
    std::function<void(std::function<void()> stop)> OnStopCommand;

    // ---- Messages. ----
    std::function<void(const std::string& text)> ShowMessage;
    std::function<bool(const std::string& question)> AskYesNo;
    std::function<Answer(const std::string& question)> AskYesNoCancel;

    // ---- State kept between commands. ----
    // The files the last command changed, as they were.
    std::function<UndoRecord&()> Undo;
    // Runs as a command starts on a file: on a worker thread for the commands that write tags,
    // so it must not touch the window. The window's (its hook OnFileJobStart) does nothing;
    // tests hold a file back with it.
    std::function<void(const std::string& path)> FileJobStarting;
    // Run between a scan's count pass and its read pass, and after each row of the read pass
    // once the status line shows it. The window's (OnScanCounted, OnRowRead) do nothing; tests
    // look at the scan with them.
    std::function<void()> ScanCounted;
    std::function<void()> RowRead;
};
