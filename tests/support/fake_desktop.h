// Stand-ins for the desktop's opener (xdg-open) and its MIME query (xdg-mime), written as small
// scripts into a scratch folder that becomes the whole of PATH while the object lives. The
// opener records the argument it was given and ends with a chosen status.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace twtest {

class FakeDesktop {
public:
    FakeDesktop() : bin_(dir_.Folder("bin")), log_(dir_.PathOf("opened")) {
        if (const char* path = std::getenv("PATH")) {
            hadPath_ = true;
            oldPath_ = path;
        }
        ::setenv("PATH", bin_.c_str(), 1);
    }
    ~FakeDesktop() {
        if (LingeringOpener() > 0)
            ::kill(lingering_, SIGTERM);
        if (hadPath_)
            ::setenv("PATH", oldPath_.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    // xdg-open records its argument and exits with this status (0 success, 3 no tool, 4 failed).
    void SetOpener(int status) {
        Script("xdg-open", Record() + "exit " + std::to_string(status) + "\n");
    }
    // xdg-open records its argument and goes on running, as when it started a browser in the
    // foreground; the process ends with this object.
    void SetLingeringOpener() {
        Script("xdg-open", Record() + "printf '%s' $$ > " + ShellQuote(dir_.PathOf("pid")) +
                               "\nexec /bin/sleep 60\n");
    }
    void RemoveOpener() { std::remove((bin_ + "/xdg-open").c_str()); }
    // xdg-mime names this application for every type; "" names none (and exits 0, as it does).
    void SetDefaultApplication(const std::string& desktopFile) {
        Script("xdg-mime", desktopFile.empty()
                               ? "exit 0\n"
                               : "printf '%s\\n' " + ShellQuote(desktopFile) + "\n");
    }

    // The arguments the opener was given, in order.
    std::vector<std::string> Opened() const {
        std::vector<std::string> opened;
        if (!Exists(log_))
            return opened;
        const std::string all = ReadAll(log_);
        std::string::size_type start = 0;
        for (std::string::size_type nul; (nul = all.find('\0', start)) != std::string::npos;
             start = nul + 1)
            opened.push_back(all.substr(start, nul - start));
        return opened;
    }
    // The lingering opener's process, once it has started; 0 before.
    pid_t LingeringOpener() {
        const std::string pidFile = dir_.PathOf("pid");
        if (lingering_ == 0 && Exists(pidFile) && !ReadAll(pidFile).empty())
            lingering_ = static_cast<pid_t>(std::stol(ReadAll(pidFile)));
        return lingering_;
    }

private:
    std::string Record() const { return "printf '%s\\0' \"$1\" >> " + ShellQuote(log_) + "\n"; }
    void Script(const std::string& name, const std::string& body) {
        const std::string path = dir_.Write("bin/" + name, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
    }

    ScratchDir dir_;
    std::string bin_;
    std::string log_;
    bool hadPath_ = false;
    std::string oldPath_;
    pid_t lingering_ = 0;
};

} // namespace twtest
