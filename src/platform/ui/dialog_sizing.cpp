// The window's size: its normal size, fixed while it is neither maximised nor minimised, the
// size notifications and the window states.
#include "platform/ui/dialog.h"

#include "platform/ui/internal.h"

namespace ui {

namespace detail {

void DialogImpl::SetNormalSize(QSize size) {
    normalSize_ = size;
    if (!widget)
        return;
    if (child)
        widget->setMinimumSize(size);
    else
        SetFixedSize(true);
}

void DialogImpl::SetFixedSize(bool fixed) {
    if (!widget || child)
        return;
    if (fixed) {
        widget->setMinimumSize(normalSize_);
        widget->setMaximumSize(normalSize_);
    } else {
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void DialogImpl::OnStateChange() {
    if (!widget)
        return;

    const Qt::WindowStates state = widget->windowState();
    // Back to the normal state: not resizable by dragging again.
    if (!child && !(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        SetFixedSize(true);
    // The larger size of a maximised window follows in a resize event, reported then.
    if ((state & Qt::WindowMaximized) && widget->size() == NormalSize())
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

} // namespace detail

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
    if (!impl_->widget || impl_->child)
        return;
    impl_->SetFixedSize(false);
    impl_->widget->showMaximized();
}

void Dialog::ShowNormal() {
    if (!impl_->widget || impl_->child)
        return;
    impl_->widget->showNormal();
    impl_->SetFixedSize(true);
}

} // namespace ui
