// For the tests of the lookup: while a LookupServerScope lives, the lookup keeps its settings in a
// scratch configuration folder and asks the given server (a test server on 127.0.0.1); a
// LookupDriver works the Look Up Online dialog from inside the window's handler that runs it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <stdlib.h>

#include <functional>
#include <string>
#include <utility>

#include "lookup/server_setting.h"
#include "platform/ui/qt_bridge.h"
#include "support/scratch_dir.h"

namespace twtest {

class LookupServerScope {
public:
    explicit LookupServerScope(const std::string& server) {
        ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
        ::setenv(lookup::kServerVariable, server.c_str(), 1);
    }
    ~LookupServerScope() {
        ::unsetenv(lookup::kServerVariable);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    LookupServerScope(const LookupServerScope&) = delete;
    LookupServerScope& operator=(const LookupServerScope&) = delete;

private:
    ScratchDir config_;
};

// Runs drive(dialog) once the Look Up Online dialog is the active modal window (it runs inside a
// handler of the window, so the driving runs from a timer); drive ends the dialog.
class LookupDriver {
public:
    explicit LookupDriver(std::function<void(const ui::Window&)> drive) : drive_(std::move(drive)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal->windowTitle() != QLatin1String("Look Up Online") ||
                !modal->isActiveWindow())
                return;
            timer_.stop();
            drive_(ui::Adopt(modal));
            done = true;
        });
        timer_.start();
    }
    bool done = false;

private:
    std::function<void(const ui::Window&)> drive_;
    QTimer timer_;
};

} // namespace twtest
