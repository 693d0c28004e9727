#include "platform/ui/image_label.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include "platform/ui/qt_bridge.h"

namespace ui {

namespace {

// The bytes viewed, not copied: they outlive every reader made here.
QByteArray View(const std::uint8_t* data, std::size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                   static_cast<qsizetype>(size));
}

QLabel* LabelOf(const Window& window) {
    return qobject_cast<QLabel*>(ToQt(window));
}

} // namespace

bool ImageLabel::SetImage(const std::uint8_t* data, std::size_t size) const {
    QLabel* label = LabelOf(*this);
    if (!label)
        return false;
    QByteArray bytes = View(data, size);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    if (image.isNull()) {
        label->clear();
        return false;
    }
    const QSize room = label->size();
    QPixmap shown = QPixmap::fromImage(image);
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(shown);
    return true;
}

void ImageLabel::ClearImage() const {
    if (QLabel* label = LabelOf(*this))
        label->clear();
}

bool ImageLabel::HasImage() const {
    const QLabel* label = LabelOf(*this);
    return label && !label->pixmap().isNull();
}

bool ImagePixelSize(const std::uint8_t* data, std::size_t size, int* width, int* height) {
    QByteArray bytes = View(data, size);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize found = reader.size();
    if (!found.isValid())
        return false;
    *width = found.width();
    *height = found.height();
    return true;
}

} // namespace ui
