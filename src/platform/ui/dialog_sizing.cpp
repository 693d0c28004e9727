// The window's size: its normal size, which is also its smallest (and its largest without a
// maximise box), the size notifications and the window states.
#include "platform/ui/dialog.h"

#include "platform/ui/internal.h"

namespace ui {

namespace detail {

void DialogImpl::SetNormalSize(QSize size) {
    normalSize_ = size;
    if (!widget)
        return;
    // A window with a maximise box may be made larger by the window manager (maximise, or a
    // drag: X11 cannot allow the one without the other), and its size handler follows. Any other
    // window keeps its size, as its controls stay where the template put them.
    if (!child && !(owner.Template().style & kMaximizeBox))
        widget->setFixedSize(size);
    else
        widget->setMinimumSize(size);
}

void DialogImpl::OnStateChange() {
    if (!widget)
        return;

    const Qt::WindowStates state = widget->windowState();
    // The larger size of a maximised window follows in a resize event, reported then.
    if ((state & Qt::WindowMaximized) && widget->size() == NormalSize())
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
    if (impl_->widget && !impl_->child)
        impl_->widget->showMaximized();
}

void Dialog::ShowNormal() {
    if (impl_->widget && !impl_->child)
        impl_->widget->showNormal();
}

} // namespace ui
