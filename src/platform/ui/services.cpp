// Message boxes, the wait cursor, popup menus, the event pump, the quit request and the
// application object.
#include "platform/ui/services.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <vector>

#include "platform/text/path_parts.h"
#include "platform/ui/internal.h"
#include "platform/ui/qt_bridge.h"

namespace ui {

namespace detail {

namespace {

struct QuitState {
    bool pending = false;
    int exitCode = 0;
};
QuitState g_quit;
bool g_applicationLoop = false;

std::vector<std::function<void()>*>& Loops() {
    static std::vector<std::function<void()>*> loops;
    return loops;
}

// Receives the posted quit request and ends every modal loop, innermost first.
class QuitAgent : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != QuitEventType())
            return QObject::event(e);
        std::vector<std::function<void()>*> loops = Loops();
        for (auto it = loops.rbegin(); it != loops.rend(); ++it)
            (**it)();
        if (g_applicationLoop)
            QCoreApplication::exit(g_quit.exitCode);
        return true;
    }
};

QuitAgent* Agent() {
    static QPointer<QuitAgent> agent;
    if (!agent)
        agent = new QuitAgent();
    return agent;
}

void PostQuitEvent() {
    QCoreApplication::postEvent(Agent(), new QEvent(QuitEventType()));
}

std::function<void(const MessageBoxRecord&)>& BoxRecorder() {
    static std::function<void(const MessageBoxRecord&)> recorder;
    return recorder;
}

// The enabled test of the menu a test chooser is choosing from.
const std::function<bool(unsigned)>* g_chooserEnabled = nullptr;

std::function<int(const MenuTemplate&, int, Point)>& MenuChooser() {
    static std::function<int(const MenuTemplate&, int, Point)> chooser;
    return chooser;
}

int g_waitCount = 0;

void AddItems(QMenu* menu, std::span<const MenuItem> items,
              const std::function<bool(unsigned)>& enabled) {
    for (const MenuItem& item : items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
        } else if (!item.submenu.empty()) {
            AddItems(menu->addMenu(QString::fromUtf8(item.text)), item.submenu, enabled);
        } else {
            QAction* action = menu->addAction(QString::fromUtf8(item.text));
            action->setData(item.command);
            if (enabled)
                action->setEnabled(enabled(static_cast<unsigned>(item.command)));
        }
    }
}

QWidget* TopLevelOf(const QWindow* window) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return top;
    return nullptr;
}

bool IsEscapeKey(const QEvent* e) {
    return (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
           static_cast<const QKeyEvent*>(e)->key() == Qt::Key_Escape;
}

// An Escape key held down repeats. Once a pump has taken its press (it stopped a command or a
// scan), the repeats go nowhere until the key is pressed again: they would be taken again, and
// once the command has ended they would reach the window, whose Escape closes it, or the box that
// closes the command.
class HeldEscape : public QObject {
public:
    static HeldEscape& Instance() {
        static QPointer<HeldEscape> instance;
        if (!instance)
            instance = new HeldEscape(qApp);
        return *instance;
    }

    // The press, by its time stamp, whose repeats are dropped.
    void Hold(quint64 pressedAt) {
        pressedAt_ = pressedAt;
        releasedAt_ = 0;
        if (held_)
            return;
        held_ = true;
        qApp->installEventFilter(this);
    }

    // Whether e repeats the held key and is dropped; another press ends the hold.
    bool Drops(const QEvent* e) {
        if (!held_ || !IsEscapeKey(e))
            return false;
        const auto* key = static_cast<const QKeyEvent*>(e);
        if (key->isAutoRepeat())
            return true;
        if (e->type() == QEvent::KeyRelease) {
            releasedAt_ = key->timestamp();
            return false;
        }
        if (key->timestamp() == pressedAt_)
            return false; // the held press itself, on its way to the widgets
        // X sends a repeat as a release and a press at once, each stamped as it is made; Qt marks
        // them as a repeat only when both have one time stamp and the press has arrived by the
        // time it handles the release. No finger presses a key again so soon after letting go.
        constexpr quint64 kRepeatGapMs = 5;
        if (releasedAt_ != 0 && key->timestamp() >= releasedAt_ &&
            key->timestamp() - releasedAt_ <= kRepeatGapMs)
            return true;
        held_ = false;
        qApp->removeEventFilter(this);
        return false;
    }

    bool eventFilter(QObject*, QEvent* e) override { return Drops(e); }

private:
    using QObject::QObject;
    bool held_ = false;
    quint64 pressedAt_ = 0;
    quint64 releasedAt_ = 0; // of the key's last release; 0: none, or not from the window system
};

// Filters the application's events while PumpPendingEvents runs.
class PumpFilter : public QObject {
public:
    PumpFilter(QWidget* main, const std::function<void()>& onEscape, ui::PumpInput input)
        : main_(main), onEscape_(onEscape), input_(input), depth_(ModalDepth()) {}

    bool quitSeen = false;
    std::vector<QPointer<QWidget>> deferredPaint;

    bool eventFilter(QObject* target, QEvent* e) override {
        // A modal loop opened by a handler during the pump gets its events as usual.
        if (ModalDepth() != depth_)
            return false;
        if (e->type() == QuitEventType()) {
            quitSeen = true;
            return true;
        }
        const QEvent::Type type = e->type();
        const bool paint =
            type == QEvent::UpdateRequest || type == QEvent::UpdateLater || type == QEvent::Expose;
        if (!e->isInputEvent() && !paint) {
            if (e != lastEscape_)
                lastEscape_ = nullptr;
            return false;
        }
        if (!target->isWidgetType() && !target->isWindowType())
            return false;
        // Installed after the hold's own filter, this one sees the key's events first.
        if (HeldEscape::Instance().Drops(e))
            return true;
        if (type == QEvent::UpdateRequest && target == main_ && !PaintDue()) {
            // The window repaints at a steady rate, not once per pumped event: a long command
            // that adds a row per step would otherwise spend its time painting.
            deferredPaint.emplace_back(main_);
            return true;
        }
        if (!ForMain(target)) {
            if (paint) {
                QWidget* top = target->isWidgetType() ? static_cast<QWidget*>(target)->window()
                                                      : TopLevelOf(static_cast<QWindow*>(target));
                if (top)
                    deferredPaint.emplace_back(top);
            }
            return true;
        }
        // A key from the window system reaches the window's QWindow first, then, as the same
        // event, the widget with the focus and its parents in turn; a key sent to a widget
        // reaches only the widgets. Either way it is taken once.
        if (type == QEvent::KeyPress && IsEscapeKey(e) && !SameKeyAsLast(e)) {
            lastEscape_ = e;
            lastEscapeTime_ = static_cast<QKeyEvent*>(e)->timestamp();
            HeldEscape::Instance().Hold(lastEscapeTime_);
            if (onEscape_)
                onEscape_();
        }
        // The command's own input goes no further, Escape included.
        return input_ == ui::PumpInput::HoldExceptEscape && !paint;
    }

private:
    // The pointer alone could name the next key press, made where this one was.
    bool SameKeyAsLast(const QEvent* e) const {
        return e == lastEscape_ && static_cast<const QKeyEvent*>(e)->timestamp() == lastEscapeTime_;
    }

    static bool PaintDue() {
        static QElapsedTimer last;
        if (last.isValid() && last.elapsed() < kPaintIntervalMs)
            return false;
        last.start();
        return true;
    }
    static constexpr int kPaintIntervalMs = 40;

    bool ForMain(QObject* target) const {
        if (!main_)
            return false;
        if (target->isWidgetType())
            return static_cast<QWidget*>(target)->window() == main_;
        return static_cast<QWindow*>(target) == main_->windowHandle();
    }

    QPointer<QWidget> main_;
    const std::function<void()>& onEscape_;
    ui::PumpInput input_;
    int depth_;
    QEvent* lastEscape_ = nullptr;
    quint64 lastEscapeTime_ = 0;
};

} // namespace

QEvent::Type CommandEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type QuitEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

ModalLoopScope::ModalLoopScope(std::function<void()> end) {
    Loops().push_back(new std::function<void()>(std::move(end)));
}

ModalLoopScope::~ModalLoopScope() {
    delete Loops().back();
    Loops().pop_back();
}

int ModalDepth() {
    return static_cast<int>(Loops().size());
}

bool QuitPending() {
    return g_quit.pending;
}

unsigned RunMenu(const MenuTemplate& menu, int submenu, Point screenPos,
                 const std::function<bool(unsigned)>& enabled) {
    if (QuitPending())
        return 0;
    if (auto& chooser = MenuChooser()) {
        const std::function<bool(unsigned)>* outer = g_chooserEnabled;
        g_chooserEnabled = &enabled;
        const int chosen = chooser(menu, submenu, screenPos);
        g_chooserEnabled = outer;
        return static_cast<unsigned>(chosen);
    }
    if (submenu < 0 || submenu >= static_cast<int>(menu.items.size()))
        return 0;
    std::span<const MenuItem> items = menu.items[submenu].submenu;
    if (items.empty())
        return 0;
    QMenu popup;
    AddItems(&popup, items, enabled);
    QAction* chosen = nullptr;
    {
        ModalLoopScope loop([&popup] { popup.close(); });
        chosen = popup.exec(QPoint(screenPos.x, screenPos.y));
    }
    return chosen ? chosen->data().toUInt() : 0;
}

} // namespace detail

// ---- message boxes ----

int MessageBox(const std::string& text, MessageIcon icon) {
    if (auto& recorder = detail::BoxRecorder()) {
        recorder(MessageBoxRecord{AppName(), text, icon});
        return IDOK;
    }
    if (detail::QuitPending())
        return IDOK;
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::Information:
        qtIcon = QMessageBox::Information;
        break;
    case MessageIcon::Exclamation:
        qtIcon = QMessageBox::Warning;
        break;
    case MessageIcon::Stop:
        qtIcon = QMessageBox::Critical;
        break;
    case MessageIcon::Question:
        qtIcon = QMessageBox::Question;
        break;
    case MessageIcon::None:
        break;
    }
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    QMessageBox box(qtIcon, detail::FromUtf8(AppName()), detail::FromUtf8(text), QMessageBox::Ok,
                    owner);
    box.setTextFormat(Qt::PlainText);
    detail::ModalLoopScope loop([&box] { box.done(QMessageBox::Ok); });
    box.exec();
    return IDOK;
}

void SetMessageBoxRecorder(std::function<void(const MessageBoxRecord&)> recorder) {
    detail::BoxRecorder() = std::move(recorder);
}

namespace {
std::function<int(const MessageBoxRecord&)>& YesNoRecorder() {
    static std::function<int(const MessageBoxRecord&)> recorder;
    return recorder;
}
} // namespace

int MessageBoxYesNo(const std::string& text) {
    if (auto& recorder = YesNoRecorder())
        return recorder(MessageBoxRecord{AppName(), text, MessageIcon::Question}) == IDYES ? IDYES
                                                                                           : IDNO;
    if (detail::QuitPending())
        return IDNO;
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Question, detail::FromUtf8(AppName()), detail::FromUtf8(text),
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    detail::ModalLoopScope loop([&box] { box.done(QMessageBox::No); });
    return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
}

void SetYesNoRecorder(std::function<int(const MessageBoxRecord&)> recorder) {
    YesNoRecorder() = std::move(recorder);
}

namespace {
std::function<int(const MessageBoxRecord&)>& YesNoCancelRecorder() {
    static std::function<int(const MessageBoxRecord&)> recorder;
    return recorder;
}
} // namespace

int MessageBoxYesNoCancel(const std::string& text) {
    int answer = IDCANCEL;
    if (auto& recorder = YesNoCancelRecorder()) {
        answer = recorder(MessageBoxRecord{AppName(), text, MessageIcon::Question});
    } else if (!detail::QuitPending()) {
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner)
            owner = QApplication::activeWindow();
        QMessageBox box(QMessageBox::Question, detail::FromUtf8(AppName()), detail::FromUtf8(text),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::Cancel);
        detail::ModalLoopScope loop([&box] { box.done(QMessageBox::Cancel); });
        const int pressed = box.exec();
        answer = pressed == QMessageBox::Yes ? IDYES : pressed == QMessageBox::No ? IDNO : IDCANCEL;
    }
    return answer == IDYES || answer == IDNO ? answer : IDCANCEL;
}

void SetYesNoCancelRecorder(std::function<int(const MessageBoxRecord&)> recorder) {
    YesNoCancelRecorder() = std::move(recorder);
}

// ---- wait cursor ----

void BeginWaitCursor() {
    if (detail::g_waitCount++ == 0 && qGuiApp)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndWaitCursor() {
    if (detail::g_waitCount == 0)
        return;
    if (--detail::g_waitCount == 0 && qGuiApp)
        QGuiApplication::restoreOverrideCursor();
}

int WaitCursorCount() {
    return detail::g_waitCount;
}

Point GetCursorPos() {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

// ---- menus ----

void TrackPopupMenu(const MenuTemplate& menu, int submenu, Point screenPos, Dialog& owner) {
    TrackPopupMenu(menu, submenu, screenPos, owner, {});
}

void TrackPopupMenu(const MenuTemplate& menu, int submenu, Point screenPos, Dialog& owner,
                    const std::function<bool(unsigned command)>& enabled) {
    const unsigned command = detail::RunMenu(menu, submenu, screenPos, enabled);
    // Posted, so that it arrives after the menu has closed, like any later event.
    if (command != 0)
        owner.PostCommand(static_cast<int>(command));
}

void SetPopupMenuRecorder(
    std::function<int(const MenuTemplate& menu, int submenu, Point screenPos)> chooser) {
    detail::MenuChooser() = std::move(chooser);
}

bool PopupMenuItemEnabled(int command) {
    const std::function<bool(unsigned)>* enabled = detail::g_chooserEnabled;
    return !enabled || !*enabled || (*enabled)(static_cast<unsigned>(command));
}

// ---- event pump and quit ----

bool PumpPendingEvents(Dialog& window, const std::function<void()>& onEscape, PumpInput input) {
    detail::PumpFilter filter(detail::ImplOf(window)->widget, onEscape, input);
    qApp->installEventFilter(&filter);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&filter);
    // Other windows paint again once the command has ended.
    for (const QPointer<QWidget>& top : filter.deferredPaint) {
        if (top) {
            top->update();
            QCoreApplication::postEvent(top, new QEvent(QEvent::UpdateRequest),
                                        Qt::LowEventPriority);
        }
    }
    if (filter.quitSeen)
        detail::PostQuitEvent();
    return detail::QuitPending();
}

void PostQuitMessage(int exitCode) {
    detail::g_quit.pending = true;
    detail::g_quit.exitCode = exitCode;
    detail::PostQuitEvent();
}

bool TakeQuitRequest(int* exitCode) {
    const bool pending = detail::g_quit.pending;
    if (exitCode)
        *exitCode = pending ? detail::g_quit.exitCode : 0;
    detail::g_quit = {};
    return pending;
}

// ---- application ----

namespace {
Application* g_instance = nullptr;
}

Application::Application() {
    g_instance = this;
}

Application::~Application() {
    if (g_instance == this)
        g_instance = nullptr;
}

Application* Application::Instance() {
    return g_instance;
}

int RunApplication(int argc, char** argv) {
    static int qtArgc;
    qtArgc = argc;
    QApplication app(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TakeQuitRequest(nullptr);
    Application* instance = Application::Instance();
    if (!instance)
        return 1;
    instance->args_.clear();
    for (int i = 1; i < argc; ++i)
        instance->args_.emplace_back(argv[i]);
    const bool runLoop = instance->InitInstance();
    if (runLoop && !detail::QuitPending()) {
        detail::g_applicationLoop = true;
        QApplication::exec();
        detail::g_applicationLoop = false;
    }
    int exitCode = 0;
    TakeQuitRequest(&exitCode);
    return exitCode;
}

std::string ExecutablePath() {
    std::vector<char> buffer(PATH_MAX);
    std::string path;
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            path.assign(buffer.data(), static_cast<std::size_t>(n));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // An executable deleted or replaced since it started (a package upgrade) is named
    // "path (deleted)"; its name is still the part before that mark.
    constexpr std::string_view kDeleted = " (deleted)";
    struct stat self {};
    struct stat named {};
    if (path.ends_with(kDeleted) && ::stat("/proc/self/exe", &self) == 0 &&
        (::stat(path.c_str(), &named) != 0 || named.st_dev != self.st_dev ||
         named.st_ino != self.st_ino))
        path.resize(path.size() - kDeleted.size());
    return path;
}

std::string AppName() {
    std::string path = ExecutablePath();
    if (path.empty())
        return program_invocation_short_name;
    return text::NamePart(path);
}

// ---- bridge ----

int ExecModal(QDialog& dialog) {
    if (detail::QuitPending())
        return QDialog::Rejected;
    detail::ModalLoopScope loop([&dialog] { dialog.done(QDialog::Rejected); });
    return dialog.exec();
}

} // namespace ui
