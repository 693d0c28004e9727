// The host widgets of dialogs and panels: they hand their events to the dialog's implementation,
// which builds them from the template and tears them down.
#include "platform/ui/dialog.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QUrl>

#include <string>
#include <vector>

#include "platform/ui/internal.h"
#include "platform/ui/services.h"

namespace ui {

namespace detail {

namespace {

// The dropped items that are local files or folders, as the file system's bytes.
std::vector<std::string> LocalPaths(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QByteArray bytes = QFile::encodeName(url.toLocalFile());
        paths.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return paths;
}

} // namespace

bool DragsLocalFiles(const QMimeData* mime) {
    if (!mime || !mime->hasUrls())
        return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

namespace {

// What the host widgets share, so the dialog can cut them loose before deleting them.
struct HostLink {
    DialogImpl* impl = nullptr;
    virtual ~HostLink() = default;
};

// The widget of a dialog (Base QDialog) or a panel (Base QWidget): hands its events to the
// dialog's implementation.
template <class Base> class Host : public Base, public HostLink {
public:
    Host(DialogImpl* owner, QWidget* parent) : Base(parent) {
        impl = owner;
        Base::setAcceptDrops(true);
    }

    QSize sizeHint() const override {
        return impl && impl->NormalSize().isValid() ? impl->NormalSize() : Base::sizeHint();
    }

protected:
    bool event(QEvent* e) override {
        if (impl && impl->HandleEvent(e))
            return true;
        return Base::event(e);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (impl && e->type() == QEvent::KeyPress &&
            impl->RouteKey(watched, static_cast<QKeyEvent*>(e)))
            return true;
        return Base::eventFilter(watched, e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (impl && impl->RouteKey(this, e))
            return;
        // Not QDialog's: Enter and Escape are the dialog's commands, routed above.
        QWidget::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (!impl) {
            Base::closeEvent(e);
            return;
        }
        // The close box is a system command; the window closes only when its handler ends it.
        e->ignore();
        impl->OnCloseBox();
    }
    void resizeEvent(QResizeEvent* e) override {
        Base::resizeEvent(e);
        if (impl)
            impl->SendSize();
    }
    void changeEvent(QEvent* e) override {
        Base::changeEvent(e);
        if (impl && e->type() == QEvent::WindowStateChange)
            impl->OnStateChange();
    }
    // Local files and folders are taken when the dialog's message map has a handler for them and
    // no command or scan holds the wait cursor: the drag then shows that it is not taken, rather
    // than a copy that the handler would ignore (a drop is no input that a command's pump holds
    // off).
    void dragEnterEvent(QDragEnterEvent* e) override { TakeDrag(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { TakeDrag(e); }
    void dropEvent(QDropEvent* e) override {
        if (!TakeDrag(e))
            return;
        // The handler runs after the drop has returned, so that the dragging program is not kept
        // waiting while it works (a scan can take long).
        QMetaObject::invokeMethod(
            this,
            [this, paths = LocalPaths(e->mimeData())]() mutable {
                if (impl)
                    impl->DropFiles(std::move(paths));
            },
            Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent* e) override {
        if (!impl || !impl->OnPaint())
            Base::paintEvent(e);
    }

private:
    bool TakeDrag(QDropEvent* e) {
        if (!impl || !impl->Handles(Event::DropFiles) || WaitCursorCount() > 0 ||
            !DragsLocalFiles(e->mimeData())) {
            e->ignore();
            return false;
        }
        e->acceptProposedAction();
        return true;
    }
};

class DialogHost : public Host<QDialog> {
public:
    using Host<QDialog>::Host;
    void accept() override {
        if (impl)
            impl->Command(IDOK);
        else
            QDialog::accept();
    }
    void reject() override {
        if (impl)
            impl->Command(IDCANCEL);
        else
            QDialog::reject();
    }
};

} // namespace

void DetachHost(QWidget* host) {
    if (auto* link = dynamic_cast<HostLink*>(host))
        link->impl = nullptr;
}

void DialogImpl::Build(QWidget* parent, bool asChild) {
    Destroy();
    EnsureMetrics();
    const DialogTemplate& t = owner.Template();
    child = asChild;
    if (asChild) {
        widget = new Host<QWidget>(this, parent);
    } else {
        Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
        if (t.style & kCaption)
            flags |= Qt::WindowTitleHint;
        if (t.style & kSysMenu)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (t.style & kMinimizeBox)
            flags |= Qt::WindowMinimizeButtonHint;
        if (t.style & kMaximizeBox)
            flags |= Qt::WindowMaximizeButtonHint;
        auto* dialog = new DialogHost(this, parent);
        dialog->setWindowFlags(flags);
        dialog->setSizeGripEnabled(false);
        widget = dialog;
    }
    WidgetInfo info;
    info.type = WidgetType::Dialog;
    info.id = t.id;
    info.style = t.style;
    info.dialog = this;
    info.raw = t.caption ? t.caption : "";
    info.shown = FromUtf8(info.raw);
    Register(widget, info);
    widget->setWindowTitle(info.shown);
    widget->setFont(font);
    if (!icon.isNull())
        widget->setWindowIcon(icon);
    SetNormalSize(QSize(MulDiv(t.cx, baseX, 4), MulDiv(t.cy, baseY, 8)));
    widget->resize(NormalSize());
    lastSizeType = lastCx = lastCy = -1;
    // Each window starts with the standard system menu; initialisation appends to it.
    systemMenuExtras.clear();

    controls.clear();
    for (const ControlTemplate& c : t.controls)
        controls.push_back(CreateControl(c, widget));
    // Group boxes are frames drawn behind the controls they surround.
    for (std::size_t i = controls.size(); i-- > 0;)
        if (t.controls[i].kind == ControlKind::GroupBox)
            controls[i]->lower();
    WidenClippedTexts();
    NameControls();
}

void DialogImpl::Destroy() {
    if (!widget)
        return;
    QWidget* w = widget;
    widget = nullptr;
    controls.clear();
    running = false;
    DetachHost(w);
    delete w;
}

} // namespace detail

} // namespace ui
