// Eight processes write different fields of one file at the same time for a few seconds. After
// them the file parses, mutagen reads it, ffmpeg decodes its audio, and every field holds the
// last value its writer was told was written.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>

#include "platform/asf/metadata_editor.h"
#include "platform/asf/text.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using asf::Result;
using twtest::ScratchDir;

constexpr const char* kFields[] = {"Title",  "Author",        "Copyright", "Description",
                                   "Rating", "WM/AlbumTitle", "WM/Genre",  "WM/Year"};
constexpr int kWriters = 8;
constexpr auto kRunFor = std::chrono::seconds(3);
constexpr auto kRunAtMost = std::chrono::seconds(30);

// What one writer reports at its end.
struct Report {
    int writer = -1;
    int lastWritten = -1; // the number in the last value written successfully
    int written = 0;
    int inUse = 0; // gave up waiting for the lock: a reported failure, allowed
    int otherFailures = 0;
    int firstFailure = 0; // the Result of the first other failure
};

// Values lengthen in turns of 400 writes, so that the header outgrows its padding now and then
// and growing writes (a new file renamed over the old) run among the in-place ones.
std::string ValueFor(int writer, int n) {
    return std::string(kFields[writer]) + " " + std::to_string(n) + " " +
           std::string(static_cast<std::size_t>(n % 400) * 4, static_cast<char>('a' + writer));
}

Result WriteOnce(const std::string& path, const char* field, const std::string& value) {
    asf::MetadataEditor editor;
    Result r = editor.Open(path, asf::Access::ReadWrite);
    if (r != Result::Ok)
        return r;
    const std::vector<std::uint8_t> stored = asf::Utf8ToStoredString(value);
    r = editor.SetAttribute(0, asf::Utf8ToUtf16(field), asf::Type::String, stored.data(),
                            stored.size());
    return r != Result::Ok ? r : editor.FlushAndClose();
}

[[noreturn]] void RunWriter(int writer, const std::string& path, int startFd, int reportFd) {
    char go;
    (void)::read(startFd, &go, 1); // returns when the parent closes the pipe: all start at once
    Report report;
    report.writer = writer;
    // On a loaded machine a writer can lose the lock to the others for the whole run; it goes
    // on until it has written once (bounded), so that every field has a last success to check.
    const auto start = std::chrono::steady_clock::now();
    auto running = [&] {
        const auto now = std::chrono::steady_clock::now();
        return now < start + kRunFor || (report.written == 0 && now < start + kRunAtMost);
    };
    for (int n = 0; running(); ++n) {
        const Result r = WriteOnce(path, kFields[writer], ValueFor(writer, n));
        if (r == Result::Ok) {
            report.lastWritten = n;
            ++report.written;
        } else if (r == Result::InUse) {
            ++report.inUse;
        } else if (report.otherFailures++ == 0) {
            report.firstFailure = static_cast<int>(r);
        }
    }
    const bool sent = ::write(reportFd, &report, sizeof report) == sizeof report;
    ::_exit(sent ? 0 : 1);
}

// The eight fields as mutagen reads them, one "name=value" line each.
std::map<std::string, std::string> MutagenValues(const std::string& path, int* status) {
    const std::string script =
        "import sys, mutagen.asf\n"
        "tags = mutagen.asf.ASF(sys.argv[1]).tags\n"
        "for name in sys.argv[2:]:\n"
        "    values = tags.get(name, [])\n"
        "    print(name + '=' + (str(values[0]) if values else '(absent)'))\n";
    std::string command =
        "/usr/bin/python3 -c " + twtest::ShellQuote(script) + " " + twtest::ShellQuote(path);
    for (const char* field : kFields)
        command += " " + twtest::ShellQuote(field);
    std::istringstream out(twtest::Run(command, status));
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(out, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

TEST(Stress, EightWritersOfOneFileLoseNothing) {
    ScratchDir dir;
    // No padding at first: the first writes must grow the header.
    const std::string path = dir.Copy("plain.wma");
    const twtest::Bytes data = twtest::FromDataObject(twtest::ReadBytes(path));

    int start[2], reports[2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(reports), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            ::close(reports[0]);
            RunWriter(writer, path, start[0], reports[1]);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(reports[1]);
    ::close(start[1]); // go
    for (int writer = 0; writer < kWriters; ++writer) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[writer], &status, 0), children[writer]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << writer;
    }
    std::vector<Report> received;
    Report r;
    while (::read(reports[0], &r, sizeof r) == sizeof r)
        received.push_back(r);
    ::close(reports[0]);
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kWriters));

    asf::MetadataEditor editor;
    ASSERT_EQ(editor.Open(path), Result::Ok);
    std::map<std::string, std::string> ours;
    for (const char* field : kFields) {
        asf::Value v;
        ASSERT_EQ(editor.GetAttributeByName(0, asf::Utf8ToUtf16(field), &v), Result::Ok) << field;
        ours[field] = asf::Utf16LeToUtf8(v.data, v.size);
    }
    editor.Close();

    int total = 0, inUse = 0;
    for (const Report& report : received) {
        ASSERT_GE(report.writer, 0);
        ASSERT_LT(report.writer, kWriters);
        const char* field = kFields[report.writer];
        EXPECT_EQ(report.otherFailures, 0)
            << field
            << ", first failure: " << asf::ResultText(static_cast<Result>(report.firstFailure));
        ASSERT_GT(report.written, 0) << field;
        // The last writer of each field wins: its last reported success is in the file.
        EXPECT_EQ(ours[field], ValueFor(report.writer, report.lastWritten)) << field;
        total += report.written;
        inUse += report.inUse;
    }
    std::printf("%d values written, %d writes gave up waiting for the lock\n", total, inUse);

    int status = -1;
    EXPECT_EQ(MutagenValues(path, &status), ours);
    EXPECT_EQ(status, 0);
    const std::string errors = twtest::Run(
        "ffmpeg -nostdin -v error -i " + twtest::ShellQuote(path) + " -f null - 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(twtest::FromDataObject(twtest::ReadBytes(path)), data);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"plain.wma"});
}

} // namespace
