// Dialogs built from templates: the host widgets, controls, message routing and data exchange.
#include "platform/ui/dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cstdio>

#include "platform/fs/fs.h"
#include "platform/ui/edit_widget.h"
#include "platform/ui/internal.h"
#include "platform/ui/list_view.h"
#include "platform/ui/services.h"
#include "platform/ui/text_util.h"

namespace ui {

namespace detail {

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
    Host(DialogImpl* owner, QWidget* parent) : Base(parent) { impl = owner; }

    QSize sizeHint() const override {
        return impl && impl->normalSize.isValid() ? impl->normalSize : Base::sizeHint();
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
    void paintEvent(QPaintEvent* e) override {
        if (!impl || !impl->OnPaint())
            Base::paintEvent(e);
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

QFont ChooseFont(const char* name, int points) {
    if (points <= 0)
        points = 8;
    if (name && *name) {
        QFont asked(QString::fromUtf8(name), points);
        if (QFontInfo(asked).family().compare(asked.family(), Qt::CaseInsensitive) == 0)
            return asked;
    }
    QFont cantarell(QStringLiteral("Cantarell"), points);
    if (QFontInfo(cantarell).family().compare(QStringLiteral("Cantarell"), Qt::CaseInsensitive) ==
        0)
        return cantarell;
    QFont sans(QStringLiteral("Sans Serif"), points);
    sans.setStyleHint(QFont::SansSerif);
    return sans;
}

Qt::FocusPolicy FocusFor(ControlKind kind, std::uint32_t style) {
    switch (kind) {
    case ControlKind::Edit:
    case ControlKind::CheckBox:
    case ControlKind::PushButton:
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
    case ControlKind::ListView:
        return (style & kNoTabStop) ? Qt::ClickFocus : Qt::StrongFocus;
    default:
        return Qt::NoFocus;
    }
}

// A slot that sends the control's notification of one event.
auto Notifier(DialogImpl* impl, int id, Event event) {
    return [impl, id, event] {
        Notification n;
        n.id = id;
        n.event = event;
        impl->Dispatch(n, true);
    };
}

} // namespace

void Guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const fs::FileException& e) {
        ui::MessageBox(e.what(), MessageIcon::Stop);
    }
}

QIcon LoadQIcon(int resourceId) {
    QIcon icon;
    for (int size : {16, 32}) {
        const QString path = QStringLiteral(":/icons/%1/%2.png").arg(resourceId).arg(size);
        if (QFile::exists(path))
            icon.addFile(path, QSize(size, size));
    }
    return icon;
}

ProgressWidget::ProgressWidget(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    Show();
}

void ProgressWidget::Show() {
    if (upper > lower) {
        setRange(0, upper - lower);
        setValue(std::clamp(pos, lower, upper) - lower);
    } else {
        setRange(0, 1);
        setValue(0);
    }
}

DialogImpl::DialogImpl(Dialog& d) : owner(d) {}

DialogImpl::~DialogImpl() {
    Destroy();
}

void DialogImpl::EnsureMetrics() {
    if (baseX > 0)
        return;
    const DialogTemplate& t = owner.Template();
    font = ChooseFont(t.fontName, t.fontPoints);
    // Dialog base units as the platform measures them: the average advance of the 52 letters,
    // rounded, and the font's height.
    const QFontMetrics metrics(font);
    int total = 0;
    for (char c = 'A'; c <= 'Z'; ++c)
        total += metrics.horizontalAdvance(QLatin1Char(c));
    for (char c = 'a'; c <= 'z'; ++c)
        total += metrics.horizontalAdvance(QLatin1Char(c));
    baseX = (total / 26 + 1) / 2;
    baseY = metrics.height();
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
    info.shown = QString::fromUtf8(info.raw.c_str());
    Register(widget, info);
    widget->setWindowTitle(info.shown);
    widget->setFont(font);
    if (!icon.isNull())
        widget->setWindowIcon(icon);
    normalSize = QSize(MulDiv(t.cx, baseX, 4), MulDiv(t.cy, baseY, 8));
    widget->resize(normalSize);
    // The design size is the smallest; a window manager may make a window larger (maximise, or a
    // drag: X11 cannot allow the one without the other), and its size handler follows.
    widget->setMinimumSize(normalSize);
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
}

void DialogImpl::WidenClippedTexts() {
    // The fallback font may draw a label wider than the template's font did. Such a label or
    // check box grows to the right, as far as its text needs and no other control is in the way,
    // rather than cutting its text off.
    const std::span<const ControlTemplate> t = owner.Template().controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlKind kind = t[i].kind;
        if (kind != ControlKind::StaticText && kind != ControlKind::CheckBox)
            continue;
        QWidget* w = controls[i];
        const QString text = kind == ControlKind::StaticText
                                 ? static_cast<QLabel*>(w)->text()
                                 : static_cast<QAbstractButton*>(w)->text();
        if (text.isEmpty() || text.contains(QLatin1Char('\n')))
            continue;
        const int needed = kind == ControlKind::StaticText
                               ? w->fontMetrics().horizontalAdvance(text) + 1
                               : w->sizeHint().width();
        if (needed <= w->width())
            continue;
        QRect wanted = w->geometry();
        wanted.setWidth(needed);
        int right = wanted.right();
        for (std::size_t j = 0; j < controls.size(); ++j) {
            const QRect other = controls[j]->geometry();
            if (j == i || t[j].kind == ControlKind::GroupBox || !other.intersects(wanted) ||
                other.left() <= w->geometry().left())
                continue;
            right = std::min(right, other.left() - 1);
        }
        if (right > w->geometry().right())
            w->setGeometry(w->x(), w->y(), right - w->x() + 1, w->height());
    }
}

QWidget* DialogImpl::CreateControl(const ControlTemplate& t, QWidget* parent) {
    const QString text = QString::fromUtf8(t.text ? t.text : "");
    const int id = t.id;
    QWidget* w = nullptr;
    switch (t.kind) {
    case ControlKind::Edit: {
        auto* e = new EditWidget(parent);
        e->setReadOnly(t.style & kReadOnly);
        e->digitsOnly = t.style & kDigitsOnly;
        e->autoScroll = t.style & kAutoHScroll;
        e->setText(text);
        e->setCursorPosition(0);
        QObject::connect(e, &QLineEdit::textChanged, e, Notifier(this, id, Event::EditChange));
        w = e;
        break;
    }
    case ControlKind::CheckBox:
    case ControlKind::PushButton: {
        QAbstractButton* b;
        if (t.kind == ControlKind::CheckBox) {
            b = new QCheckBox(text, parent);
        } else {
            auto* p = new QPushButton(text, parent);
            p->setAutoDefault(false);
            p->setDefault(t.style & kDefaultButton);
            b = p;
        }
        QObject::connect(b, &QAbstractButton::clicked, b, Notifier(this, id, Event::Command));
        w = b;
        break;
    }
    case ControlKind::GroupBox:
        w = new QGroupBox(text, parent);
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        break;
    case ControlKind::StaticText: {
        auto* l = new QLabel(text, parent);
        // Like the platform's statics, labels let the mouse through to what lies below.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setWordWrap(true);
        w = l;
        break;
    }
    case ControlKind::StaticIcon: {
        auto* l = new QLabel(parent);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QIcon qi = LoadQIcon(t.iconId);
        if (!qi.isNull())
            l->setPixmap(qi.pixmap(32, 32));
        w = l;
        break;
    }
    case ControlKind::ComboBox: {
        auto* c = new QComboBox(parent);
        QObject::connect(c, &QComboBox::activated, c, Notifier(this, id, Event::SelChange));
        w = c;
        break;
    }
    case ControlKind::ListBox: {
        auto* l = new ListBoxWidget(parent);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setVerticalScrollBarPolicy((t.style & kVScroll) ? Qt::ScrollBarAsNeeded
                                                           : Qt::ScrollBarAlwaysOff);
        if (t.style & kNotify)
            QObject::connect(l->selectionModel(), &QItemSelectionModel::selectionChanged, l,
                             [l, send = Notifier(this, id, Event::SelChange)] {
                                 if (!l->programmatic)
                                     send();
                             });
        w = l;
        break;
    }
    case ControlKind::ListView: {
        auto* l = new ListViewWidget(parent);
        l->controlId = id;
        l->notify = [this](Notification& n) { Dispatch(n, true); };
        w = l;
        break;
    }
    case ControlKind::ProgressBar:
        w = new ProgressWidget(parent);
        break;
    }

    int x = MulDiv(t.x, baseX, 4);
    int y = MulDiv(t.y, baseY, 8);
    int cx = MulDiv(t.cx, baseX, 4);
    int cy = MulDiv(t.cy, baseY, 8);
    if (t.kind == ControlKind::ComboBox) {
        // The template's height includes the drop-down list; the box itself is one line.
        auto* c = static_cast<QComboBox*>(w);
        const int boxHeight = c->sizeHint().height();
        const int itemHeight = std::max(c->fontMetrics().height(), 1);
        c->setMaxVisibleItems(std::max((cy - boxHeight) / itemHeight, 1));
        cy = boxHeight;
    } else if (t.kind == ControlKind::StaticIcon) {
        cx = cy = 32;
    }
    w->setGeometry(x, y, cx, cy);
    w->setFocusPolicy((t.style & kTabStop) && FocusFor(t.kind, 0) != Qt::NoFocus
                          ? Qt::StrongFocus
                          : FocusFor(t.kind, t.style));
    if (auto* l = qobject_cast<ListViewWidget*>(w))
        l->verticalHeader()->setDefaultSectionSize(l->fontMetrics().height() + 3);

    WidgetInfo info;
    info.type = WidgetType::Control;
    info.kind = t.kind;
    info.id = id;
    info.style = t.style;
    info.dialog = this;
    info.raw = t.text ? t.text : "";
    info.shown = text;
    Register(w, info);
    w->installEventFilter(widget);
    return w;
}

void DialogImpl::Destroy() {
    if (!widget)
        return;
    QWidget* w = widget;
    widget = nullptr;
    controls.clear();
    running = false;
    if (auto* link = dynamic_cast<HostLink*>(w))
        link->impl = nullptr;
    delete w;
}

QWidget* DialogImpl::Control(int id) const {
    const std::span<const ControlTemplate> t = owner.Template().controls;
    for (std::size_t i = 0; i < controls.size() && i < t.size(); ++i)
        if (t[i].id == id)
            return controls[i];
    return nullptr;
}

void DialogImpl::Dispatch(Notification& n, bool fromControl) {
    // Notifications that a data transfer causes in the controls are not handled.
    if (!widget || (fromControl && exchanging > 0))
        return;
    for (const MessageEntry& e : owner.GetMessageMap()) {
        if (e.id == n.id && e.event == n.event) {
            Guarded([&] { e.handler(owner, n); });
            return;
        }
    }
    if (n.event == Event::Command && n.id == IDOK)
        Guarded([&] { owner.OnOK(); });
    else if (n.event == Event::Command && n.id == IDCANCEL)
        Guarded([&] { owner.OnCancel(); });
    else if (n.event == Event::SysCommand)
        Guarded([&] { owner.DefaultSysCommand(n.command); });
}

void DialogImpl::Command(int id) {
    Notification n;
    n.id = id;
    n.event = Event::Command;
    Dispatch(n, false);
}

void DialogImpl::SysCommand(unsigned command) {
    Notification n;
    n.id = 0;
    n.event = Event::SysCommand;
    n.command = command;
    Dispatch(n, false);
}

bool DialogImpl::HandleEvent(QEvent* e) {
    if (e->type() != CommandEventType())
        return false;
    auto* c = static_cast<CommandEvent*>(e);
    if (c->system)
        SysCommand(static_cast<unsigned>(c->id));
    else
        Command(c->id);
    return true;
}

bool DialogImpl::RouteKey(QObject* target, QKeyEvent* e) {
    // A panel leaves the dialog keys to the window that hosts it.
    if (child || !widget)
        return false;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_F1: {
        Notification n;
        n.id = 0;
        n.event = Event::HelpInfo;
        Dispatch(n, false);
        return true;
    }
    case Qt::Key_Space:
        if (mods != Qt::AltModifier)
            return false;
        ShowSystemMenu();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods & (Qt::AltModifier | Qt::ControlModifier))
            return false;
        Enter(target);
        return true;
    case Qt::Key_Escape:
        if (mods != Qt::NoModifier)
            return false;
        Command(IDCANCEL);
        return true;
    default:
        return false;
    }
}

void DialogImpl::Enter(QObject* target) {
    // A push button with the focus takes Enter; else the default push button; else IDOK.
    const std::span<const ControlTemplate> t = owner.Template().controls;
    QObject* focus = target;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i] == focus && t[i].kind == ControlKind::PushButton) {
            if (controls[i]->isEnabled())
                Command(t[i].id);
            return;
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (t[i].kind == ControlKind::PushButton && (t[i].style & kDefaultButton)) {
            if (controls[i]->isEnabled())
                Command(t[i].id);
            return;
        }
    }
    Command(IDOK);
}

void DialogImpl::OnCloseBox() {
    SysCommand(SC_CLOSE);
}

void DialogImpl::OnStateChange() {
    if (!widget)
        return;

    const Qt::WindowStates state = widget->windowState();
    // The larger size of a maximised window follows in a resize event, reported then.
    if ((state & Qt::WindowMaximized) && widget->size() == normalSize)
        return;
    // So does the smaller size of a window restored from maximised.
    if (!(state & (Qt::WindowMaximized | Qt::WindowMinimized)) && lastSizeType == SIZE_MAXIMIZED &&
        widget->width() == lastCx && widget->height() == lastCy)
        return;
    SendSize();
}

void DialogImpl::SendSize() {
    if (!widget)
        return;
    const Qt::WindowStates state = widget->windowState();
    const int type = (state & Qt::WindowMinimized)   ? SIZE_MINIMIZED
                     : (state & Qt::WindowMaximized) ? SIZE_MAXIMIZED
                                                     : SIZE_RESTORED;
    const int cx = type == SIZE_MINIMIZED ? 0 : widget->width();
    const int cy = type == SIZE_MINIMIZED ? 0 : widget->height();
    if (type == lastSizeType && cx == lastCx && cy == lastCy)
        return;
    lastSizeType = type;
    lastCx = cx;
    lastCy = cy;
    Notification n;
    n.id = 0;
    n.event = Event::Size;
    n.sizeType = type;
    n.cx = cx;
    n.cy = cy;
    Dispatch(n, false);
}

bool DialogImpl::OnPaint() {
    bool handled = false;
    for (const MessageEntry& e : owner.GetMessageMap())
        handled = handled || e.event == Event::Paint;
    if (!handled)
        return false;
    inPaint = true;
    Notification n;
    n.id = 0;
    n.event = Event::Paint;
    Dispatch(n, false);
    inPaint = false;
    return true;
}

void DialogImpl::FocusFirstTabStop() {
    for (QWidget* c : controls) {
        if (c->isEnabled() && !c->isHidden() && (c->focusPolicy() & Qt::TabFocus)) {
            c->setFocus(Qt::TabFocusReason);
            if (auto* e = dynamic_cast<EditWidget*>(c))
                e->selectAll();
            return;
        }
    }
}

void DialogImpl::ShowSystemMenu() {
    if (!widget || !(owner.Template().style & kSysMenu))
        return;
    std::vector<MenuItem> items = {
        {static_cast<int>(SC_RESTORE), "&Restore"},
        {static_cast<int>(SC_MINIMIZE), "Mi&nimize"},
        {static_cast<int>(SC_MAXIMIZE), "Ma&ximize"},
        {static_cast<int>(SC_CLOSE), "&Close"},
    };
    for (const MenuExtra& extra : systemMenuExtras) {
        if (extra.command == 0 && extra.text.empty())
            items.push_back({0, nullptr});
        else
            items.push_back({static_cast<int>(extra.command), extra.text.c_str()});
    }
    const MenuItem top[] = {{0, "System", items}};
    const MenuTemplate menu{0, top};
    const std::uint32_t style = owner.Template().style;
    const Qt::WindowStates state = widget->windowState();
    auto enabled = [&](unsigned command) {
        switch (command) {
        case SC_RESTORE:
            return bool(state & (Qt::WindowMinimized | Qt::WindowMaximized));
        case SC_MINIMIZE:
            return (style & kMinimizeBox) && !(state & Qt::WindowMinimized);
        case SC_MAXIMIZE:
            return (style & kMaximizeBox) && !(state & Qt::WindowMaximized);
        default:
            return true;
        }
    };
    const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
    const unsigned command = RunMenu(menu, 0, Point{corner.x(), corner.y()}, enabled);
    if (command != 0 && widget)
        QCoreApplication::postEvent(widget, new CommandEvent(static_cast<int>(command), true));
}

} // namespace detail

using detail::DialogImpl;

// ---- DataExchange ----

DataExchange::DataExchange(Dialog& dialog, bool saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), dialog_(dialog) {}

void DataExchange::Control(int id, Window& control) {
    if (failed_)
        return;
    control.Attach(detail::HandleOf(dialog_.Impl()->Control(id)));
}

void DataExchange::Text(int id, std::string& value, int maxChars) {
    if (failed_)
        return;
    QWidget* w = dialog_.Impl()->Control(id);
    if (!w)
        return;
    Edit field(detail::HandleOf(w));
    const bool isEdit = dynamic_cast<detail::EditWidget*>(w) != nullptr;
    if (m_bSaveAndValidate) {
        value = field.GetWindowText();
        if (maxChars > 0 && detail::Utf8Length(value) > static_cast<std::size_t>(maxChars)) {
            char message[64];
            std::snprintf(message, sizeof message, "Enter no more than %d characters.", maxChars);
            ui::MessageBox(message, MessageIcon::Exclamation);
            field.SetFocus();
            if (isEdit)
                field.SetSel(0, -1);
            failed_ = true;
            return;
        }
    } else {
        field.SetWindowText(value);
    }
    if (maxChars > 0 && isEdit)
        field.SetLimitText(maxChars);
}

void DataExchange::Check(int id, int& value) {
    if (failed_)
        return;
    Button box(detail::HandleOf(dialog_.Impl()->Control(id)));
    if (m_bSaveAndValidate)
        value = box.GetCheck();
    else
        box.SetCheck(value);
}

// ---- SystemMenu, Icon ----

void SystemMenu::AppendSeparator() const {
    if (owner_)
        owner_->Impl()->systemMenuExtras.push_back({0, std::string()});
}

void SystemMenu::AppendItem(unsigned command, const std::string& text) const {
    if (owner_)
        owner_->Impl()->systemMenuExtras.push_back({command, text});
}

Icon Icon::Load(int resourceId) {
    return detail::LoadQIcon(resourceId).isNull() ? Icon() : Icon(resourceId);
}

// ---- Dialog ----

namespace {

// The window a new modal dialog belongs to: its parent, else the main window, else whatever
// modal window is showing.
QWidget* OwnerWidget(const Dialog& dialog) {
    if (dialog.Parent() && dialog.Parent()->Impl()->widget)
        return dialog.Parent()->Impl()->widget;
    if (Application* app = Application::Instance();
        app && app->m_pMainWnd && app->m_pMainWnd != &dialog && app->m_pMainWnd->Impl()->widget)
        return app->m_pMainWnd->Impl()->widget;
    return QApplication::activeModalWidget();
}

struct ExchangeScope {
    explicit ExchangeScope(DialogImpl* impl) : impl_(impl) { ++impl_->exchanging; }
    ~ExchangeScope() { --impl_->exchanging; }
    DialogImpl* impl_;
};

} // namespace

Dialog::Dialog(const DialogTemplate& tpl, Dialog* parent)
    : tpl_(tpl), parent_(parent), impl_(std::make_unique<DialogImpl>(*this)) {}

Dialog::~Dialog() {
    impl_->Destroy();
}

int Dialog::DoModal() {
    if (detail::QuitPending())
        return IDCANCEL;
    impl_->Build(OwnerWidget(*this), false);
    w_ = detail::HandleOf(impl_->widget);
    impl_->ended = false;
    impl_->result = IDCANCEL;
    bool focusFirst = true;
    detail::Guarded([&] { focusFirst = OnInitDialog(); });
    if (!impl_->ended && impl_->widget && focusFirst)
        impl_->FocusFirstTabStop();
    if (!impl_->ended && impl_->widget && !detail::QuitPending()) {
        auto* dialog = static_cast<QDialog*>(impl_->widget);
        impl_->running = true;
        DialogImpl* impl = impl_.get();
        detail::ModalLoopScope loop([impl] {
            impl->result = IDCANCEL;
            impl->ended = true;
            if (impl->running && impl->widget)
                static_cast<QDialog*>(impl->widget)->done(IDCANCEL);
        });
        dialog->exec();
        impl_->running = false;
    }
    const int result = impl_->result;
    impl_->Destroy();
    w_ = nullptr;
    return result;
}

bool Dialog::Create(const Window& parent) {
    QWidget* host = detail::ToWidget(parent.Handle());
    const bool child = tpl_.style & kChild;
    if (child && !host)
        return false;
    impl_->Build(host, child);
    w_ = detail::HandleOf(impl_->widget);
    impl_->ended = false;
    bool focusFirst = true;
    detail::Guarded([&] { focusFirst = OnInitDialog(); });
    if (!impl_->widget)
        return false;
    if (child || (tpl_.style & kVisible))
        impl_->widget->show();
    if (focusFirst && !child)
        impl_->FocusFirstTabStop();
    return true;
}

void Dialog::EndDialog(int result) {
    impl_->result = result;
    impl_->ended = true;
    if (impl_->running && impl_->widget)
        static_cast<QDialog*>(impl_->widget)->done(result);
}

void Dialog::DestroyWindow() {
    if (impl_->running) {
        EndDialog(IDCANCEL);
        return;
    }
    impl_->ended = true;
    if (QWidget* w = impl_->widget) {
        // It may be in the middle of one of its own events: let Qt delete it afterwards.
        impl_->widget = nullptr;
        impl_->controls.clear();
        w->hide();
        w->deleteLater();
        if (auto* link = dynamic_cast<detail::HostLink*>(w))
            link->impl = nullptr;
        w_ = nullptr;
    }
}

bool Dialog::UpdateData(bool saveAndValidate) {
    if (!impl_->widget)
        return false;
    ExchangeScope scope(impl_.get());
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

bool Dialog::IsIconic() const {
    return impl_->widget && impl_->widget->isMinimized();
}

bool Dialog::IsZoomed() const {
    return impl_->widget && impl_->widget->isMaximized();
}

void Dialog::ShowMinimized() {
    if (impl_->widget && !impl_->child)
        impl_->widget->showMinimized();
}

void Dialog::ShowMaximized() {
    if (impl_->widget && !impl_->child)
        impl_->widget->showMaximized();
}

void Dialog::ShowNormal() {
    if (impl_->widget && !impl_->child)
        impl_->widget->showNormal();
}

SystemMenu Dialog::GetSystemMenu() {
    return SystemMenu((tpl_.style & kSysMenu) ? this : nullptr);
}

void Dialog::SetIcon(const Icon& icon, bool /*big*/) {
    // One window icon holds both sizes.
    impl_->icon = icon.IsNull() ? QIcon() : detail::LoadQIcon(icon.Id());
    if (impl_->widget)
        impl_->widget->setWindowIcon(impl_->icon);
}

void Dialog::DrawIcon(int x, int y, const Icon& icon) {
    if (!impl_->inPaint || !impl_->widget || icon.IsNull())
        return;
    const QIcon qi = detail::LoadQIcon(icon.Id());
    QPainter painter(impl_->widget);
    painter.drawPixmap(x, y, qi.pixmap(32, 32));
}

Rect Dialog::MapDialogRect(const Rect& r) const {
    impl_->EnsureMetrics();
    const int bx = impl_->baseX;
    const int by = impl_->baseY;
    return {detail::MulDiv(r.left, bx, 4), detail::MulDiv(r.top, by, 8),
            detail::MulDiv(r.right, bx, 4), detail::MulDiv(r.bottom, by, 8)};
}

void Dialog::PostCommand(int id) {
    if (impl_->widget)
        QCoreApplication::postEvent(impl_->widget, new detail::CommandEvent(id, false));
}

void Dialog::DefaultSysCommand(unsigned command) {
    switch (command & 0xFFF0) {
    case SC_RESTORE:
        ShowNormal();
        break;
    case SC_MINIMIZE:
        ShowMinimized();
        break;
    case SC_MAXIMIZE:
        ShowMaximized();
        break;
    case SC_CLOSE:
        if (!impl_->child)
            impl_->Command(IDCANCEL);
        break;
    default:
        break;
    }
}

void Dialog::DefaultPaint() {}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::OnOK() {
    if (UpdateData(true))
        EndDialog(IDOK);
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void Dialog::DoDataExchange(DataExchange&) {}

} // namespace ui
