#include "filelist/scan.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "commands/list_columns.h"
#include "platform/text/path_parts.h"

namespace {

std::string FormatText(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

} // namespace

void FolderScan::Run(const CommandHost& host) {
    const std::string saved = scanner_.m_strFolder;
    scanner_.m_nFilesRead = 0;
    scanner_.m_nFileCount = 0;
    scanner_.m_arrScanPath.clear();
    CountPass(host);
    host.ScanCounted();
    scanner_.m_strFolder = saved;
    scanner_.m_bCancelScan = 0;
    scanner_.m_bScanning = 1;
    scanner_.m_arrScanPath.clear();
    ReadPass(host);
    scanner_.m_bScanning = 0;
    scanner_.m_bCancelScan = 0;
    scanner_.m_strFolder = saved;
}

void FolderScan::CountPass(const CommandHost& host) {
    scanner_.CountMatchingFiles([&] { host.SetProgressRange(0, scanner_.m_nFileCount); });
}

void FolderScan::ReadPass(const CommandHost& host) {
    // The scanner walks the tree as the recursion of one call per folder level did and hands
    // over its steps in that order; the rows have been read ahead by its workers.
    scanner_.BeginReadPass();
    ScanRow row;
    for (;;) {
        switch (scanner_.NextStep(&row)) {
        case ScanStep::Entry:
            host.PumpScanEvents();
            break;
        case ScanStep::Row: {
            AppendFileRow(host, row.path, row.tags);
            host.StepProgress();
            const ReadProgressTexts texts =
                ReadProgressOf(scanner_.m_nFilesRead, scanner_.m_nFileCount);
            host.SetStatus(texts.status);
            if (!texts.percent.empty())
                host.SetPercentText(texts.percent);
            host.RowRead();
            break;
        }
        case ScanStep::LevelEnd:
            host.SetStatus(FormatText("Status: %d Files", scanner_.m_nFilesRead));
            break;
        case ScanStep::Done:
            return;
        }
    }
}

void AppendFileRow(const CommandHost& host, const std::string& path, const TagRow& row) {
    const int item = host.AppendRow(text::NamePart(path));
    host.SetCellText(item, kColFilePath, path);
    // The tag cells hold the texts the getters give, read in one open of the file.
    for (std::size_t field = 0; field < row.texts.size(); ++field)
        host.SetFieldCell(item, field, row.texts[field]);
}

ReadProgressTexts ReadProgressOf(int filesRead, int fileCount) {
    ReadProgressTexts texts;
    texts.status = FormatText("Status: Reading %d of %d Files", filesRead, fileCount);
    if (fileCount != 0) {
        const auto hundredfold =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(filesRead) * 100u);
        const std::int32_t percent = hundredfold / fileCount;
        texts.percent = FormatText("%u%%", static_cast<unsigned>(percent));
    }
    return texts;
}
