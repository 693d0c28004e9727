// The dialog font and its base units, which turn dialog units into pixels.
#include "platform/ui/dialog.h"

#include <QFontInfo>
#include <QFontMetrics>

#include "platform/ui/internal.h"

namespace ui {

namespace detail {

namespace {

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

} // namespace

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

} // namespace detail

Rect Dialog::MapDialogRect(const Rect& r) const {
    impl_->EnsureMetrics();
    const int bx = impl_->baseX;
    const int by = impl_->baseY;
    return {detail::MulDiv(r.left, bx, 4), detail::MulDiv(r.top, by, 8),
            detail::MulDiv(r.right, bx, 4), detail::MulDiv(r.bottom, by, 8)};
}

} // namespace ui
