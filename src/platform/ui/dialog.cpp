// The Dialog API: building and running a dialog modally or as a panel, ending it, its icon.
#include "platform/ui/dialog.h"

#include <QApplication>
#include <QPainter>

#include "platform/ui/internal.h"
#include "platform/ui/services.h"

namespace ui {

namespace detail {

DialogImpl::DialogImpl(Dialog& d) : owner(d) {}

DialogImpl::~DialogImpl() {
    Destroy();
}

DialogImpl* ImplOf(const Dialog& dialog) {
    return dialog.impl_.get();
}

QWidget* OwnerWidget(const Dialog& dialog) {
    if (dialog.Parent() && ImplOf(*dialog.Parent())->widget)
        return ImplOf(*dialog.Parent())->widget;
    const Application* app = Application::Instance();
    if (app && app->m_pMainWnd && app->m_pMainWnd != &dialog) {
        if (QWidget* main = ImplOf(*app->m_pMainWnd)->widget)
            return main;
    }
    return QApplication::activeModalWidget();
}

} // namespace detail

using detail::DialogImpl;

Icon Icon::Load(int resourceId) {
    return detail::LoadQIcon(resourceId).isNull() ? Icon() : Icon(resourceId);
}

Dialog::Dialog(const DialogTemplate& tpl, Dialog* parent)
    : tpl_(tpl), parent_(parent), impl_(std::make_unique<DialogImpl>(*this)) {}

Dialog::~Dialog() {
    impl_->Destroy();
}

int Dialog::DoModal() {
    if (detail::QuitPending())
        return IDCANCEL;
    impl_->Build(detail::OwnerWidget(*this), false);
    w_ = detail::HandleOf(impl_->widget);
    impl_->ended = false;
    impl_->result = IDCANCEL;
    bool focusFirst = true;
    detail::Guarded([&] { focusFirst = OnInitDialog(); });
    if (impl_->widget)
        impl_->WidenClippedTexts();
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
    impl_->WidenClippedTexts();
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
        detail::DetachHost(w);
        w_ = nullptr;
    }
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

void Dialog::PostCommand(int id) {
    if (impl_->widget)
        QCoreApplication::postEvent(impl_->widget, new detail::CommandEvent(id, false));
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
